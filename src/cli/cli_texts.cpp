/*
 * Holds the command line's fixed wording in English and Chinese and builds from it the table in
 * which texts are looked up by key. CliLanguage settles the language; CliTable then fills one
 * table in layers: the main window's texts, the rows of kTexts in that language, the English help
 * kept in the option and operation rows, and last the user's translation file if there is one.
 * Texts are taken as UTF-8 and converted to the locale's code page as they are added. Keys for
 * stages, options and operations are derived from their names through KeyPart, so rows and
 * look-ups must share its spelling.
 */
#include "cli/cli_texts.h"

#include "LangUnit/default_texts.h"
#include "LangUnit/ini_reader.h"
#include "cli/cli_operations.h"
#include "cli/cli_options.h"

namespace tolvarix {
namespace {

// %1, %2 ... are filled in by the code; their order is the same in both languages.
constexpr CliText kTexts[] = {
    // The exclusion report's last piece, fixed in the window's table.
    {"Fisn6", "]!", "]！"},

    // Usage and refused command lines.
    {"CliTryHelp", "%1 (try 'tolvarix-cli --help')", "%1（详见 'tolvarix-cli --help'）"},
    {"CliNoOperation", "no operation given", "没有给出操作"},
    {"CliUnknownOperation", "unknown operation '%1'", "未知的操作 '%1'"},
    {"CliForeignOption", "option '--%1' does not belong to '%2'", "选项 '--%1' 不属于操作 '%2'"},
    {"CliOptionNeedsValue", "option '%1' needs a value", "选项 '%1' 需要一个值"},
    {"CliOptionTakesNoValue", "option '%1' takes no value", "选项 '%1' 不接受值"},
    {"CliUnknownOption", "unknown option '%1'", "未知的选项 '%1'"},
    {"CliAmbiguousOption", "option '%1' is ambiguous", "选项 '%1' 有歧义"},
    {"CliOptionTwice", "option '--%1' given more than once", "选项 '--%1' 给出了不止一次"},
    {"CliStdinTwice", "standard input ('-') can be read only once", "标准输入（'-'）只能读取一次"},
    {"CliRemovedEmpty", "--removed needs a file name", "--removed 需要一个文件名"},
    {"CliRemovedIsOutput", "--removed must name another file than the output",
     "--removed 必须指定输出文件以外的另一个文件"},
    {"CliRemovedLineBreak", "with --removed, an exclusion file's path must not hold a line break",
     "使用 --removed 时，排除地址文件的路径不能含有换行符"},
    {"CliRemovedIsInput", "--removed must not name a file the run reads: '%1'",
     "--removed 不能指定本次运行读取的文件：'%1'"},
    {"CliRemovedIsOutputFile", "--removed must name another file than the one the output writes to",
     "--removed 必须指定输出所写入的文件以外的另一个文件"},
    {"CliInputIsOutput", "%1: input file is output file", "%1：输入文件就是输出文件"},
    {"CliSizeNotNumber", "--size needs a whole number of addresses per file, not '%1'",
     "--size 需要每个文件的地址个数（整数），而不是 '%1'"},
    {"CliSizeTooSmall", "--size must be at least 1 address per file, not %1",
     "--size 至少是每个文件 1 个地址，而不是 %1"},
    {"CliSplitNeedsOutput", "split writes numbered files named after OUTPUT and needs -o OUTPUT",
     "split 按 OUTPUT 的名称写出编号的文件，需要 -o OUTPUT"},
    {"CliSplitToStdout", "split writes numbered files and cannot use -o -",
     "split 写出编号的文件，不能使用 -o -"},
    {"CliDigitsBad", "--digits needs a number of digits from 1 to 20, not '%1'",
     "--digits 需要 1 到 20 之间的位数，而不是 '%1'"},
    {"CliPieceRange", "%1 ... %2", "%1 … %2"},
    {"CliSplitOnePiece", "1 piece: %2", "1 个文件：%2"},
    {"CliSplitPieces", "%1 pieces: %2", "%1 个文件：%2"},
    {"CliSplitLeftOne", "warning: %1 was not written by this run", "警告：%1 不是这次运行写出的"},
    {"CliSplitLeft", "warning: %1 were not written by this run", "警告：%1 不是这次运行写出的"},
    {"CliDeleteNeedsKeywords", "delete needs --keywords TEXT", "delete 需要 --keywords TEXT"},
    {"CliSuffixLineBreak", "the suffix must not hold a line break or NUL byte",
     "后缀不能含有换行符或 NUL 字节"},
    {"CliStatsNoOutput", "stats writes its report on stdout; it takes no -o",
     "stats 把报告写到标准输出，不接受 -o"},
    {"CliBadFormat", "--format is text, csv or json, not '%1'",
     "--format 只能是 text、csv 或 json，而不是 '%1'"},
    {"CliBadLineEnd", "--line-end is crlf or lf, not '%1'",
     "--line-end 只能是 crlf 或 lf，而不是 '%1'"},
    {"CliBadMatch", "--match is mailbox or exact, not '%1'",
     "--match 只能是 mailbox 或 exact，而不是 '%1'"},
    {"CliBadMemory",
     "--memory is a whole number with b, K, M, G, T or %, as sort -S takes it, not '%1'",
     "--memory 是带 b、K、M、G、T 或 % 的整数（与 sort -S 相同），而不是 '%1'"},
    {"CliTemporaryDirectoryEmpty", "--temporary-directory needs a folder name",
     "--temporary-directory 需要一个文件夹名"},
    {"CliInvalidEmpty", "--invalid needs a file name", "--invalid 需要一个文件名"},
    {"CliInvalidIsOutput", "--invalid must name another file than the output",
     "--invalid 必须指定输出文件以外的另一个文件"},
    {"CliBadHashForm", "--hash-form is sender or exact", "--hash-form 只能是 sender 或 exact"},
    {"CliHashFormAlone", "--hash-form goes with --exclude-hashed",
     "--hash-form 要与 --exclude-hashed 一起使用"},
    {"CliNoAlgorithm", "hash needs --algorithm md5|sha1|sha256",
     "hash 需要 --algorithm md5|sha1|sha256"},
    {"CliBadAlgorithm", "--algorithm is md5, sha1 or sha256, not '%1'",
     "--algorithm 只能是 md5、sha1 或 sha256，而不是 '%1'"},
    {"CliBadColumn", "--column needs a column number from 1 or a header name",
     "--column 需要从 1 起的列号或标题行中的列名"},
    {"CliDelimiterAlone", "--delimiter goes with --column", "--delimiter 要与 --column 一起使用"},
    {"CliBadDelimiter", "--delimiter is one character (or \"tab\"), not '%1'",
     "--delimiter 是一个字符（或 \"tab\"），而不是 '%1'"},
    {"CliInvalidIsInput", "--invalid must not name a file the run reads: '%1'",
     "--invalid 不能指定本次运行读取的文件：'%1'"},
    {"CliInvalidIsOutputFile", "--invalid must name another file than the one the output writes to",
     "--invalid 必须指定输出所写入的文件以外的另一个文件"},

    // Inputs that cannot be read, and what became of the run.
    {"CliUnreadSource", "cannot read source '%1': %2", "无法读取源文件 '%1'：%2"},
    {"CliSkippedSource", "warning: skipped source '%1': %2", "警告：已跳过源文件 '%1'：%2"},
    {"CliUnreadSourceAt", "cannot read source '%1' at line %2: %3",
     "无法读取源文件 '%1' 的第 %2 行：%3"},
    {"CliSkippedSourceAt",
     "warning: skipped source '%1', which failed at line %2: %3; nothing of it is kept",
     "警告：已跳过源文件 '%1'，它在第 %2 行读取失败：%3；其中的地址一个也没有保留"},
    {"CliUnreadExclusion", "cannot read exclusion file '%1': %2", "无法读取排除地址文件 '%1'：%2"},
    {"CliSkippedExclusion",
     "warning: exclusion file '%1' not read: %2; its addresses are not excluded",
     "警告：未读取排除地址文件 '%1'：%2；其中的地址没有被排除"},
    {"CliListCutAtNul",
     "warning: '%1' ends at a NUL byte in line %2; nothing after it is read (is it a UTF-16 or "
     "binary file?)",
     "警告：'%1' 在第 %2 行的 NUL 字节处结束；其后的内容没有读取（是 UTF-16 或二进制文件吗？）"},
    {"CliSourceNotInCodePage",
     "warning: source '%1' is not %2 text from line %3 on; its lines are read as bytes "
     "(--source-encoding NAME converts it)",
     "警告：源文件 '%1' 自第 %3 行起不是 %2 文本；其各行按字节读取（--source-encoding NAME "
     "可转换它）"},
    {"CliBadSourceEncoding",
     "--source-encoding: '%1' is no character set this program knows (for example UTF-16, GBK, "
     "GB18030, ISO-8859-1)",
     "--source-encoding：本程序不认识字符集 '%1'（例如 UTF-16、GBK、GB18030、ISO-8859-1）"},
    {"CliNothingWritten",
     "nothing was written; --skip-unreadable goes on without what cannot be read",
     "没有写入任何文件；使用 --skip-unreadable 可跳过无法读取的文件继续"},
    {"CliStatsUnwritten", "the report could not be written to standard output",
     "报告无法写到标准输出"},
    {"CliNoMemory", "not enough memory; nothing was written", "内存不足；没有写入任何文件"},
    {"ReadMissing", "no such file", "文件不存在"},
    {"ReadFolder", "is a folder", "是文件夹"},
    {"ReadNotRegular", "not a regular file", "不是普通文件"},
    {"ReadDenied", "permission denied", "权限不够"},
    {"ReadUnreadable", "cannot be read", "无法读取"},
    {"ReadTooLarge", "too large to hold in memory", "太大，内存容纳不下"},
    {"ReadTooLargeSizes", "too large to hold in memory (%1; at most %2 fit in memory)",
     "太大，内存容纳不下（%1；内存最多容纳 %2）"},

    // Failures that end an operation.
    {"NoMemRead", "not enough memory to read the sources", "内存不足，无法读取源文件"},
    {"NoMemStream", "not enough memory to read, tidy and write the list",
     "内存不足，无法读取、整理并写出地址列表"},
    {"NoMemWork", "not enough memory to tidy and write the list",
     "内存不足，无法整理并写出地址列表"},
    {"TooLong", "an entry of %1 bytes is too long to be compared (the limit is %2 characters)",
     "有一个 %1 字节的条目太长，无法比较（上限是 %2 个字符）"},
    // Inputs the user must mend, as the operations refuse them.
    {"BadDigestLine",
     "%1 line %2: '%3' is not an MD5, SHA-1 or SHA-256 digest (32, 40 or 64 hex digits)",
     "%1 第 %2 行：'%3' 不是 MD5、SHA-1 或 SHA-256 摘要（32、40 或 64 个十六进制数字）"},
    {"BadDomainLine", "%1 line %2: '%3' is not a domain (or =domain for that domain alone)",
     "%1 第 %2 行：'%3' 不是域名（或只表示该域名本身的 =域名）"},
    {"ColumnMissing", "the column \"%1\" is not in the header of %2", "%2 的标题行中没有列 \"%1\""},

    // The safe write's steps and the system's reasons, in Chinese; English runs show the
    // write's own words.
    {"WhyEmptyPath", "", "路径为空"},
    {"WhyStdout", "", "无法写到标准输出"},
    {"WhyFolder", "", "是文件夹"},
    {"WhyOpenFolder", "", "无法打开所在文件夹"},
    {"WhyOpen", "", "无法打开"},
    {"WhyChanged", "", "无法打开：文件在打开时被改动了"},
    {"WhyLink", "", "不跟随该链接：它属于另一个用户，且位于共享的粘滞文件夹中"},
    {"WhyBlockDevice", "", "是块设备，从不向其写入"},
    {"WhyCreate", "", "无法创建"},
    {"WhyWrite", "", "写入失败"},
    {"WhyPermissions", "", "无法设置权限"},
    {"WhyReplace", "", "无法替换"},
    {"WhySync", "", "已写入，但无法同步所在文件夹"},
    {"ErrEACCES", "", "权限不够"},
    {"ErrEPERM", "", "不允许的操作"},
    {"ErrENOENT", "", "没有那个文件或目录"},
    {"ErrENOTDIR", "", "不是目录"},
    {"ErrEISDIR", "", "是一个目录"},
    {"ErrEEXIST", "", "文件已存在"},
    {"ErrELOOP", "", "符号链接的层数过多"},
    {"ErrENOSPC", "", "设备上没有空间"},
    {"ErrEDQUOT", "", "超出磁盘配额"},
    {"ErrEROFS", "", "只读文件系统"},
    {"ErrEIO", "", "输入/输出错误"},
    {"ErrEFBIG", "", "文件过大"},
    {"ErrENAMETOOLONG", "", "文件名过长"},
    {"ErrEMFILE", "", "打开的文件过多"},
    {"ErrENFILE", "", "系统中打开的文件过多"},
    {"ErrETXTBSY", "", "文本文件忙"},
    {"ErrEBUSY", "", "设备或资源忙"},
    {"ErrEXDEV", "", "无效的跨设备链接"},
    {"ErrEPIPE", "", "断开的管道"},
    {"ErrENXIO", "", "没有那个设备或地址"},
    {"ErrENOMEM", "", "无法分配内存"},
    {"ErrEAGAIN", "", "资源暂时不可用"},
    {"ErrENODEV", "", "没有那个设备"},
    {"ErrEINVAL", "", "无效的参数"},

    // The progress line.
    {"CliProgressOf", "%1 of %2 (%3%)", "%1/%2（%3%）"},
    {"Stagereading", "reading", "正在读取"},
    {"Stagesorting", "sorting", "正在排序"},
    {"Stagegrouping", "grouping", "正在分组"},
    {"Stageordering", "ordering", "正在排列"},
    {"Stagekeying", "keying", "正在计算比较键"},
    {"Stagespilling", "runs written", "已写出的有序段"},
    {"Stagemerging", "merging", "正在归并"},
    {"Stagecounting", "counting", "正在统计"},
    {"Stagesplitting", "splitting", "正在分割"},
    {"Stagewriting", "writing", "正在写入"},
    {"Stageappending", "appending", "正在追加"},
    {"Stagedeleting", "deleting", "正在删除"},
    {"Stageexcluding", "excluding", "正在排除"},
    {"Stagematching", "buckets matched", "已比对的桶"},
    {"Stagechecking", "checking", "正在检查"},

    // check's second report line; the reasons are fixed words in both languages.
    {"CliCheckNone", "none refused", "没有拒绝的条目"},
    {"CliCheckRefused", "%1 refused: %2", "拒绝 %1 个：%2"},
    {"CliCheckLiterals", "%1; address literals kept: %2", "%1；保留的地址字面量：%2 个"},

    // stats --format text.
    {"StatRead", "entries read", "读取的条目"},
    {"StatBlank", "blank entries", "空白条目"},
    {"StatNoAt", "entries without \"@\"", "不含 \"@\" 的条目"},
    {"StatSeveralAt", "entries with several \"@\"", "含多个 \"@\" 的条目"},
    {"StatCase", "entries that differ from another only in letter case",
     "与另一条目只有字母大小写不同的条目"},
    {"StatCaseGroups", "%1 in %2 groups", "%1 个，共 %2 组"},
    {"StatDistinct", "distinct entries", "不同的条目"},
    {"StatKept", "entries check keeps", "check 保留的条目"},
    {"StatRefused", "entries check refuses", "check 拒绝的条目"},
    {"StatDomains", "domains", "域名"},
    {"StatNoDomain", "(empty)", "(空)"},
    {"StatOtherDomains", "the other %1 domains: %2", "其余 %1 个域名：%2"},

    // --help and --version. The options' and operations' English is in their rows.
    {"HelpUsage", "Usage: tolvarix-cli OPERATION [OPTION]... [SOURCE]...",
     "用法：tolvarix-cli 操作 [选项]... [源文件]..."},
    {"HelpIntro",
     "Reads every SOURCE address file (one address per line, ended by CR LF, LF or CR) into one "
     "list, applies OPERATION and writes the result to the -o OUTPUT file, each address followed "
     "by CR LF (by LF with --line-end lf). Without a SOURCE it reads standard input and without "
     "-o it writes to standard output, as sort does; split needs -o. The output replaces OUTPUT "
     "only once it is completely written, so OUTPUT may also be one of the sources.",
     "把每个源地址文件（每行一个地址，以 CR LF、LF 或 CR 结尾）读入一个列表，执行操作，把结果写到 "
     "-o 指定的输出文件，每个地址后跟 CR LF（使用 --line-end lf 时为 "
     "LF）。没有源文件时读取标准输入，"
     "没有 -o 时写到标准输出，与 sort 相同；split 需要 -o。输出文件完整写好后才替换原文件，"
     "因此输出文件也可以是源文件之一。"},
    {"HelpSources",
     "A SOURCE \"-\" is standard input (once at most). Pipes such as /dev/stdin or <(zcat "
     "list.gz) and named pipes are read to their end; a named pipe that no program writes to "
     "counts as empty. A source or exclusion file that is missing, a folder, unreadable, or "
     "neither a regular file nor a pipe is named on stderr and stops the run before anything is "
     "written, unless --skip-unreadable is given. OUTPUT may be a pipe or a device, such as "
     "/dev/stdout or >(gzip > list.gz); it is then written straight through.",
     "源文件 \"-\" 表示标准输入（最多一次）。/dev/stdin、<(zcat list.gz) "
     "等管道和命名管道会读到结束；没有程序写入的命名管道算作空文件。不存在、是文件夹、无法读取，"
     "或既不是普通文件也不是管道的源文件或排除地址文件，会在标准错误上指出，并在写入任何内容之前"
     "停止运行，除非给出 --skip-unreadable。输出文件可以是管道或设备，例如 /dev/stdout 或 >(gzip > "
     "list.gz)，此时直接写入。"},
    {"HelpOperations", "Operations:", "操作："},
    {"HelpOperationOptions", "Operation options:", "操作选项："},
    {"HelpRefused",
     "An operation option given to another operation is refused, and so is a single-valued "
     "option given twice.",
     "给另一个操作的操作选项会被拒绝，给出两次的单值选项也会被拒绝。"},
    {"HelpOptions", "Options:", "选项："},
    {"HelpCollation",
     "The order of group, scramble and dedupe, and which addresses count as equal, follow the "
     "collation of the locale, taken from LC_ALL, else LC_COLLATE, else LANG; letter case is "
     "ignored. In use now: %1 (%2) of %4, whose keys differ from those of another platform; "
     "addresses are read as %3.",
     "group、scramble 和 dedupe 的顺序，以及哪些地址算作相同，遵循区域设置的排序规则，取自 "
     "LC_ALL，否则 LC_COLLATE，否则 LANG；忽略字母大小写。当前使用：%4 的 %1（%2），其键与其他平台"
     "的键不同；地址按 %3 读取。"},
    {"HelpRootCollation", "the root collation", "根排序规则"},
    {"HelpNoneSet", "none set", "均未设置"},
    {"HelpLanguage",
     "Messages are in Chinese where the locale's messages are (LC_ALL, else LC_MESSAGES, else "
     "LANG, with LANGUAGE before them as gettext reads it) and in English otherwise. Where the "
     "user has the window's translation file ToolsBig5.ini, its texts are used instead, in "
     "English where it gives none.",
     "区域设置的信息语言（LC_ALL，否则 LC_MESSAGES，否则 LANG；与 gettext 一样先看 "
     "LANGUAGE）为中文时，"
     "信息为中文，否则为英文。用户有窗口的翻译文件 ToolsBig5.ini 时，改用其中的文字，"
     "其中没有的为英文。"},
    {"HelpStreams",
     "The report line goes to stdout, or to stderr when the addresses or the removed lines go to "
     "stdout; -q leaves it out. Warnings, failures and, on a terminal, progress go to stderr; "
     "there, control characters in names and texts show as \\xNN.",
     "报告行写到标准输出；地址或去掉的地址写到标准输出时写到标准错误；-q 时不写。警告、失败以及终端"
     "上的进度写到标准错误；在终端上，名称和文字中的控制字符显示为 \\xNN。"},
    {"HelpExitStatus", "Exit status:", "退出状态："},
    {"HelpExit0", "done", "完成"},
    {"HelpExit1", "a file could not be read or written, or memory ran out",
     "有文件无法读取或写入，或内存不足"},
    {"HelpExit2", "the command line was refused", "命令行被拒绝"},
    {"HelpHome", "Tolvarix home page: <%1>", "Tolvarix 主页：<%1>"},
    {"HelpShortOperations", "OPERATION is one of %1.", "操作是以下之一：%1。"},
    {"HelpShortTry", "Try 'tolvarix-cli --help' for more information.",
     "请尝试执行 'tolvarix-cli --help' 来获取更多信息。"},
    {"VersionLicence", "License MIT: <https://opensource.org/licenses/MIT>.",
     "许可证 MIT：<https://opensource.org/licenses/MIT>。"},
    {"VersionFree", "This is free software: you are free to change and redistribute it.",
     "本软件是自由软件：您可以自由修改和重新发布它。"},
    {"VersionNoWarranty", "There is NO WARRANTY, to the extent permitted by law.",
     "在法律允许的范围内，不提供任何担保。"},

    // The operations' and the options' help, in Chinese.
    {"HelpOpgroup", "", "同一域名（\"@\" 之后）的地址排在一起"},
    {"HelpOpscramble", "", "按整个地址排序"},
    {"HelpOpmerge", "", "所有源文件的地址，原样，按顺序"},
    {"HelpOpsplit", "", "每 N 个地址一个编号文件，按 OUTPUT 命名"},
    {"HelpOpdedupe", "", "排序，去掉重复（不论字母大小写）"},
    {"HelpOpexclude", "", "去掉 FILE 中的地址（不论大小写），或其摘要、域名规则匹配的地址"},
    {"HelpOphash", "", "每个地址摘要的十六进制，用于制作哈希排除名单"},
    {"HelpOpextract", "", "每行（或 CSV 字段）所含的地址，每行一个，原样"},
    {"HelpOpdelete", "", "去掉含有关键字的地址"},
    {"HelpOpappend", "", "在每个地址后追加 TEXT"},
    {"HelpOpstats", "", "源文件内容的统计报告，写到标准输出"},
    {"HelpOpkeys", "", "每个地址前加上其比较键的十六进制（docs/SCALE.md）"},
    {"HelpOpcheck", "", "是电子邮件地址的条目，原样，按顺序"},
    {"HelpOptsize", "",
     "每个文件的地址个数，至少为 1 的整数（默认 200000）。各文件按 OUTPUT 去掉扩展名命名，从 1 "
     "编号，以 \".txt\" 结尾：-o mail/out.csv 写出 mail/out1.txt, ..."},
    {"HelpOptdigits", "",
     "把文件编号用零补足到 N 位（3 位时为 "
     "out001.txt），使按文本排序的名称也符合文件的顺序（默认不补零）"},
    {"HelpOptexclude", "",
     "其中的地址将被去掉的地址文件。给出多次可使用多个文件；报告计入从所有文件读到的条目（以及下面"
     "两个"
     "选项的摘要和规则）。三者必需其一。"},
    {"HelpOptexcludehashed", "",
     "哈希排除名单：每行是一个地址的 MD5、SHA-1 或 SHA-256 摘要的十六进制（按长度 32、40 或 64 "
     "位区分，大小写均可，可混在一个文件里）；摘要在其中的地址将被去掉。地址去掉两端空白并转为小写"
     "（a-z，其他字母按 Unicode "
     "的默认小写，UTF-8）后计算摘要，即发信方的做法。可给出多次。不是摘要的"
     "一行会被指出并停止运行。"},
    {"HelpOptexcludedomains", "",
     "域名规则，每行一个：\"qq.com\" 去掉 qq.com 及其下所有域名（vip.qq.com）的地址，不去掉 "
     "fqq.com 或 qq.com.cn；\"=qq.com\" 只去掉 qq.com。域名按 UTS 46 形式比较，不论大小写以及 xn-- "
     "或 Unicode 写法。跳过空行和以 \"#\" "
     "开头的行；不是域名的一行会被指出并停止运行。可给出多次。"},
    {"HelpOpthashform", "",
     "计算摘要的形式：\"sender\"（默认：去掉两端空白并转为小写）或 \"exact\"（读到的原样字节）。"},
    {"HelpOptalgorithm", "", "md5、sha1 或 sha256；必需。"},
    {"HelpOptcolumn", "",
     "把源文件当作 CSV 读取（RFC 4180：带引号的字段可含分隔符、双写的引号和换行），只从第 N 列（从 "
     "1 "
     "起）或各文件标题行中名为 NAME 的列取地址。跨多行的记录在 --invalid 的 FILE "
     "中写成一行，换行写作 "
     "\\n。"},
    {"HelpOptdelimiter", "", "CSV 字段分隔符，一个字符（默认 \",\"；\"tab\" 表示制表符）。"},
    {"HelpOptkeywords", "",
     "以 \",\" 分隔的关键字，在地址的任意位置匹配，字母 a-z 不分大小写；忽略每个关键字两边的空白；"
     "必需。"},
    {"HelpOptsuffix", "", "原样追加，包括空白（默认 \",\"）。"},
    {"HelpOptremoved", "",
     "另外把操作去掉的每个地址写到 FILE，按源文件的顺序，每行一个：地址原样、制表符、原因"
     "（duplicate、excluded、hashed、domain 或 keyword）、制表符以及决定它的内容（保留的地址、"
     "排除地址文件、摘要算法、域名规则、关键字）。FILE "
     "与输出一起替换，或者都不替换；它不能是操作读取的文件。\"-\" 把它写到标准"
     "输出，报告行则写到标准错误。"},
    {"HelpOptinvalid", "",
     "另外把被拒绝的每个条目写到 FILE，按源文件的顺序，每行一个：条目原样、制表符、原因、制表符以及"
     "决定它的内容。check：不是地址的每个条目（字符及其位置、长度、ICU 的错误名称），原因的固定"
     "词语见手册页 tolvarix-cli(1) 和 README；地址字面量（[192.0.2.1]、[IPv6:2001:db8::1]）予以"
     "保留，另行计数。extract：没有地址或含有残缺地址的每个条目（blank、no-address、no-local、"
     "no-domain、several-at、bad-local、no-dot、broken-dot、bad-domain、too-few-fields、"
     "unclosed-quote），以及显示问题的片段。"},
    {"HelpOptmatch", "",
     "exact（默认：整行，不论字母大小写）或 mailbox：两行的邮箱形式相同即为同一地址：两端的 "
     "Unicode 空白和不可见字符去掉，NFC，域名按 IDNA（UTS 46）映射，因此 bücher.de、"
     "xn--bcher-kva.de 和全角字母拼写的域名是同一域名。各行原样写出。"},
    {"HelpOptmemory", "",
     "工作内存，写法与 sort -S 相同：整数加 b、K（不写字母时也是 K）、M、G 或 "
     "T，或物理内存的 "
     "%（默认：开始时可用内存的四分之三）。排序放不下的列表在磁盘上排序，按 keys 写出的比较键："
     "比较相等的条目按源文件中的顺序排列，dedupe 保留每组中按该顺序的第一个。放得下的列表保持"
     "内存排序的顺序。放不下的排除文件在磁盘上分桶逐桶比对，放不下的列表的 stats "
     "在磁盘上统计；它们的输出与在内存中相同。"},
    {"HelpOpttemporarydirectory", "",
     "超出内存的工作写出有序段和桶的位置，放在一个私有文件夹里，用后删除（默认 $TMPDIR，否则 "
     "/tmp）。那里磁盘已满时，运行以该文件夹名和原因结束，不替换任何文件。"},
    {"HelpOptformat", "", "text（默认）、csv（每个域名一行 domain,count）或 json（整个报告）。"},
    {"HelpOptoutput", "",
     "输出文件（默认标准输出）；\"-\" 也是标准输出。地址写到标准输出时，报告行写到标准错误。split "
     "需要它。"},
    {"HelpOptlineend", "",
     "每个地址后的行结束符：crlf（默认）或 lf（供 comm、join、grep -Fxf 等工具使用）；也用于 "
     "--removed 文件。"},
    {"HelpOptsourceencoding", "",
     "源文件所用的字符集（不是区域设置的字符集时）：每个源文件在读取之前先由 ICU 从它转换为区域"
     "设置的字符集（带字节顺序标记的 UTF-16、GBK、GB18030、Big5、Shift_JIS、ISO-8859-1 等）。不给"
     "此选项时，不是区域设置字符集文本的源文件会连同其第一个这样的行一起指出，其各行按字节读取。"},
    {"HelpOptskipunreadable", "",
     "在标准错误上指出无法读取的源文件或排除地址文件，跳过它继续，而不是在写入任何内容之前停止"},
    {"HelpOptquiet", "", "成功时什么也不输出：没有报告行，也没有进度"},
    {"HelpOpthelp", "", "显示此帮助"},
    {"HelpOptversion", "", "显示程序的版本"},
};

// Turns a name into the tail of a key by leaving out its hyphens and keeping the other characters
// in order, letter case included. "exclude-hashed" gives "excludehashed", which OptionHelpKey
// extends to "HelpOptexcludehashed", the key of that option's Chinese row. The mapping loses
// information: names that differ only in hyphens, such as "line-end" and "lineend", would end up
// with one key and so could not have separate texts.
std::string KeyPart(std::string_view name) {
  // Starts empty, so an empty name, or one made of hyphens alone, yields an empty part and the key
  // built from it is the bare prefix, for example "Stage".
  std::string part;
  // Going byte by byte is enough here: in UTF-8 the byte of '-' does not occur inside a longer
  // character, so a name outside ASCII would not be cut apart.
  for (char c : name) {
    // The hyphen is the one character dropped. A blank, digit or capital passes into the key as it
    // is, and a row in kTexts has to repeat it exactly. "temporary-directory" becomes
    // "temporarydirectory", as in the row HelpOpttemporarydirectory.
    if (c != '-') part += c;
  }
  // The result is a string of its own, so a key stays valid after the characters behind `name` are
  // gone.
  return part;
}

}  // namespace

// A view of the constant table, which lives as long as the program; nothing is copied and the
// caller frees nothing. The rows are the raw UTF-8 in both languages, before any conversion. A
// caller must expect an empty English text, as in the Why, Err, HelpOp and HelpOpt rows, whose
// English comes from elsewhere. The numbers of the placeholders carry their meaning, not their
// place in the sentence: ColumnMissing has %1 first in English and %2 first in Chinese, and
// CliSplitOnePiece uses %2 alone so that it fits the same values as CliSplitPieces.
std::span<const CliText> CliTexts() { return kTexts; }

// Key of a progress stage's wording: "reading" gives "Stagereading". The part after the prefix is
// the stage's name in the code, not the words shown, so "spilling" leads to "runs written" and
// "matching" to "buckets matched". A new stage needs a row under the key this returns, or kTexts
// holds no wording for it.
std::string StageKey(std::string_view stage) { return "Stage" + KeyPart(stage); }
// Key of an option's help, from the long name without "--": "line-end" gives "HelpOptlineend".
// CliTable files the English help under this same key, so a Chinese row spelled differently, say
// with the hyphen left in, would not belong to the option.
std::string OptionHelpKey(std::string_view option) { return "HelpOpt" + KeyPart(option); }
// Key of an operation's one-line summary: "group" gives "HelpOpgroup". This prefix is also the
// start of the options' prefix "HelpOpt", so an operation whose name begins with "t" would land
// among the option keys: "tsize" would give "HelpOptsize", the key of --size. Headings such as
// HelpOperations and HelpOptions share the prefix too, so a new name should be checked against the
// existing keys.
std::string OperationHelpKey(std::string_view operation) { return "HelpOp" + KeyPart(operation); }

// Picks the language of the built-in texts that CliTable is to load. With a translation file in
// use it is English whatever the environment says, so that a text the file lacks appears in
// English and not in a third wording beside the file's language. The caller states whether a file
// is in use; nothing is opened or looked for here.
TextLanguage CliLanguage(bool translationFileUsed) {
  // The environment is consulted only in the second case, so a Chinese locale has no effect on the
  // built-in wording once a translation file is used.
  return translationFileUsed ? TextLanguage::kEnglish : MessageLanguageFromEnvironment();
}

// Builds the complete text table for one run, adding its layers from the general to the
// particular. `language` and `translationFile` are independent here: a caller that passes a file
// should also pass the language CliLanguage(true) gives, since otherwise the file's texts would be
// laid over Chinese ones. An empty `translationFile` means there is none. The order of the steps
// matters because several of them can supply a text for the same key.
TeLanguage CliTable(const SystemLocale& locale, TextLanguage language,
                    const std::string& translationFile) {
  // A reference into `locale`, not a copy, so the locale must stay alive throughout the call. The
  // same code page serves each layer below, which keeps the whole table in one encoding.
  const CodePage& page = locale.Page();
  // The table is made for the same locale whose code page converts the texts.
  TeLanguage table(locale);
  // The window's texts go in first and in the same language, so that wording shared by the window
  // and the command line is there before the command line's own rows are added.
  RegisterMainWindowTexts(table, page, language);
  // Chinese is taken for kChinese alone; any other language value falls back to the English
  // column.
  const bool chinese = language == TextLanguage::kChinese;
  // Each row is filed under its key as written. Unlike the option and operation names below, these
  // keys do not pass through KeyPart, so they must already have the form the look-up asks for.
  for (const CliText& t : kTexts) {
    // One column is chosen for the run and the other is not consulted, even when the chosen one is
    // empty. For WhyOpen an English run gets an empty text here, not the Chinese one.
    const std::string_view text = chinese ? t.chinese : t.english;
    // An empty text means that this language has no wording in kTexts, so no entry is made. In an
    // English run this passes over the Why and Err rows, for which the write's own words are
    // shown, and the HelpOp and HelpOpt rows, whose English follows below. Without the test, blank
    // texts would be filed under those keys. Placeholders such as %1 stay in the converted text
    // and are filled in when a message is made.
    if (!text.empty()) table.AddText(t.key, page.FromUtf8(text));
  }
  // What no Chinese row words stays in the row's English.
  for (const CliOptionRow& row : CliOptionTable()) {
    // Runs in both languages. In an English run this is the only place here that words
    // HelpOptsize; in a Chinese run the key has already been filed from kTexts when the row's
    // English arrives, so the two loops must keep their order. A new option therefore has English
    // help from its row in CliOptionTable alone, and needs a row in kTexts only for Chinese.
    table.AddText(OptionHelpKey(row.name), page.FromUtf8(row.help));
  }
  // The operations follow the same scheme as the options: the English summary lives with the
  // operation, the Chinese one in kTexts, and OperationHelpKey joins the two.
  for (const CliOperation& op : CliOperations()) {
    // For the operation "dedupe" the key is "HelpOpdedupe". Renaming an operation changes this
    // key, so its Chinese row has to be renamed with it.
    table.AddText(OperationHelpKey(op.name), page.FromUtf8(op.summary));
  }
  // Read last, when the built-in texts are all in place, so that the user's file has a full set
  // beneath it and may give only some of the texts. The code page is handed over as well, to bring
  // the file's texts into the encoding of the rest. No outcome of the reading is examined here:
  // the table is returned in either case, with at least the built-in layers added.
  if (!translationFile.empty()) ReadIni(table, translationFile, kTranslationSection, page);
  // Handed back by value, so the caller owns the table and nothing in this function keeps hold of
  // it.
  return table;
}

}  // namespace tolvarix
