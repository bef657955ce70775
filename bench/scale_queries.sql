-- The queries of docs/SCALE.md, as bench/scale.sh runs them. Variables are filled in by
-- the script: LIST_KEYS, EXCLUSION_KEYS, DEDUPED, EXCLUDED, ENCODING.
CREATE TABLE list AS
  SELECT row_number() OVER () AS pos,
         substr(line, 1, strpos(line, chr(9)) - 1) AS key,
         substr(line, strpos(line, chr(9)) + 1) AS entry
  FROM read_csv('LIST_KEYS', auto_detect = false, header = false,
                columns = {'line': 'VARCHAR'}, delim = chr(0), quote = '', escape = '',
                new_line = '\r\n', encoding = 'ENCODING');
CREATE TABLE exclusion AS
  SELECT DISTINCT substr(line, 1, strpos(line, chr(9)) - 1) AS key
  FROM read_csv('EXCLUSION_KEYS', auto_detect = false, header = false,
                columns = {'line': 'VARCHAR'}, delim = chr(0), quote = '', escape = '',
                new_line = '\r\n', encoding = 'ENCODING');
COPY (SELECT min_by(entry, pos) FROM list GROUP BY key ORDER BY key)
  TO 'DEDUPED' (FORMAT csv, HEADER false, DELIMITER chr(0), QUOTE '', ESCAPE '');
COPY (SELECT entry FROM list ANTI JOIN exclusion USING (key) ORDER BY pos)
  TO 'EXCLUDED' (FORMAT csv, HEADER false, DELIMITER chr(0), QUOTE '', ESCAPE '');
