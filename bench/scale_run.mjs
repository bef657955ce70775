// Runs the statements of a SQL file one after another in an in-memory DuckDB, each
// statement's text with the NAME=VALUE arguments put in place of NAME, and prints the wall
// time of each on stderr.
import { DuckDBInstance } from '@duckdb/node-api';
import { readFileSync } from 'node:fs';

const [file, ...pairs] = process.argv.slice(2);
let text = readFileSync(file, 'utf8').replace(/^--.*$/gm, '');
for (const pair of pairs) {
  const at = pair.indexOf('=');
  // Values are paths; a quote in one would end the SQL string it is put in.
  if (pair.slice(at + 1).includes("'")) throw new Error(`a quote in ${pair}`);
  text = text.replaceAll(pair.slice(0, at), pair.slice(at + 1));
}
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
for (const statement of text.split(/;\s*\n/).map((s) => s.trim()).filter(Boolean)) {
  const start = process.hrtime.bigint();
  await connection.run(statement);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  process.stderr.write(`${seconds.toFixed(2)} s  ${statement.split('\n')[0]}\n`);
}
