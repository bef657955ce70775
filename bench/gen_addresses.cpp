// Writes a seeded, realistic list of e-mail addresses for the benchmarks: a few very
// common domains and a long tail of rare ones, local parts built from names, initials,
// dots and digits, repeated addresses and case variants of them, CR LF line ends.
// With a share of non-ASCII addresses, that many in a hundred get a local part in
// Chinese, Cyrillic or accented Latin letters (UTF-8).
//
//   tolvarix_bench_gen COUNT SEED [NON_ASCII_PERCENT] > list.txt

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Draws everything from one seeded generator, in a fixed sequence: first the domain table, then
// the lines one by one. A new address joins a local part to a domain picked by weight and goes
// into a bounded pool. A repeat is copied from that pool, sometimes with its letter case changed.
// Because all draws share the generator, one added or removed draw shifts everything after it.
constexpr std::array<std::string_view, 12> kCommonDomains = {
    "gmail.com", "yahoo.com", "hotmail.com", "qq.com",     "163.com", "outlook.com",
    "126.com",   "sina.com",  "aol.com",     "icloud.com", "gmx.de",  "mail.ru"};
constexpr std::array<std::string_view, 10> kTlds = {"com", "net", "org", "cn",    "de",
                                                    "io",  "fr",  "jp",  "co.uk", "com.cn"};
constexpr std::array<std::string_view, 40> kFirst = {
    "john", "mary", "li",    "wei",  "anna", "tom",  "lucy",  "jack", "emma",  "zhang",
    "wang", "chen", "liu",   "yang", "paul", "mike", "sara",  "kate", "alex",  "max",
    "eva",  "ivan", "olga",  "hans", "yuki", "ken",  "sam",   "amy",  "leo",   "nina",
    "ben",  "zoe",  "huang", "zhao", "wu",   "zhou", "david", "lisa", "peter", "jo"};
constexpr std::array<std::string_view, 24> kLast = {
    "smith", "lee",  "brown", "wang", "li",    "kim",  "muller", "rossi",
    "tan",   "ng",   "king",  "wood", "moore", "hall", "young",  "white",
    "black", "ford", "gray",  "chan", "lin",   "ma",   "xu",     "sun"};

std::string RandomLabel(std::mt19937_64& rng, size_t minLen, size_t maxLen) {
  // Both bounds are inclusive, so a call with 5 and 11 can give either length.
  std::uniform_int_distribution<size_t> len(minLen, maxLen);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string s(len(rng), 'a');
  for (char& c : s) c = static_cast<char>('a' + letter(rng));
  return s;
}

// The domains ranked by popularity, and the cumulative weights of a Zipf-like law.
struct Domains {
  std::vector<std::string> names;
  // Parallel to names: cumulative[i] is the sum of the weights of names[0] to names[i], so it
  // rises and can be searched by bisection.
  std::vector<double> cumulative;

  Domains(std::mt19937_64& rng, size_t count) {
    // The common domains take the first twelve ranks and so the largest weights; they stay even
    // when count is smaller than twelve.
    for (std::string_view d : kCommonDomains) names.emplace_back(d);
    std::uniform_int_distribution<size_t> tld(0, kTlds.size() - 1);
    while (names.size() < count) {
      names.push_back(RandomLabel(rng, 5, 11) + "." + std::string(kTlds[tld(rng)]));
    }
    double total = 0;
    for (size_t rank = 1; rank <= names.size(); ++rank) {
      // The weight falls slightly faster than 1/rank: rank 1 weighs 1, rank 2 about 0.483, so the
      // running total starts 1, 1.483.
      total += 1.0 / std::pow(static_cast<double>(rank), 1.05);
      cumulative.push_back(total);
    }
  }
  const std::string& Pick(std::mt19937_64& rng) const {
    std::uniform_real_distribution<double> u(0, cumulative.back());
    // Finds the first running total that is not below the draw. With totals 1 and 1.483, a draw of
    // 0.7 gives index 0 and 1.2 gives index 1, so a domain's share is the width of its step.
    size_t i = static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) -
                                   cumulative.begin());
    // The clamp keeps the index valid should the search run off the end.
    return names[std::min(i, names.size() - 1)];
  }
};

std::string LocalPart(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> shape(0, 9);
  std::uniform_int_distribution<size_t> first(0, kFirst.size() - 1), last(0, kLast.size() - 1);
  std::uniform_int_distribution<int> digits(0, 9999), small(0, 99);
  std::string s;
  // Ten equally likely values set the mix: the dotted form has two of them, cases 2 to 6 one each,
  // and the plain name pair the remaining three.
  switch (shape(rng)) {
    case 0:
    case 1:
      s = std::string(kFirst[first(rng)]) + "." + std::string(kLast[last(rng)]);
      // Two separate draws: the first gives the suffix to about 70 in a hundred, the second is the
      // suffix itself, 0 to 99.
      if (small(rng) < 70) s += std::to_string(small(rng));
      break;
    case 2:
      // The numbers are joined as text without padding, so mary, 42 and 7 give mary427.
      s = std::string(kFirst[first(rng)]) + std::to_string(digits(rng)) +
          std::to_string(small(rng));
      break;
    case 3:
      s = std::string(1, kFirst[first(rng)][0]) + std::string(kLast[last(rng)]) +
          std::to_string(small(rng));
      break;
    case 4:
      // Multiplication and remainder come before the addition: a draw of 1234 gives 1230298 +
      // 10000 = 1240298.
      s = std::to_string(10000 + digits(rng) * 997 % 90000000);  // QQ-style numbers
      break;
    case 5:
      // Gives years 1950 to 2009. Remainders 0 to 39 arise from two draws each and 40 to 59 from
      // one, so years up to 1989 are twice as likely.
      s = std::string(kFirst[first(rng)]) + "_" + std::string(kLast[last(rng)]) +
          std::to_string(1950 + small(rng) % 60);
      break;
    case 6:
      s = RandomLabel(rng, 4, 10) + std::to_string(small(rng));
      break;
    default:
      s = std::string(kFirst[first(rng)]) + std::string(kLast[last(rng)]) +
          std::to_string(small(rng));
      break;
  }
  return s;
}

constexpr std::array<std::string_view, 16> kHan = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄",
                                                   "伟", "芳", "娜", "敏", "静", "强", "磊", "洋"};
constexpr std::array<std::string_view, 12> kCyrillic = {"иван",   "ольга", "пётр",    "анна",
                                                        "сергей", "мария", "дмитрий", "елена",
                                                        "Иван",   "Ольга", "ЮРИЙ",    "наташа"};
constexpr std::array<std::string_view, 12> kAccented = {"josé",   "müller",   "françois", "søren",
                                                        "zoë",    "ångström", "björn",    "núñez",
                                                        "łukasz", "dvořák",   "Renée",    "ÉLODIE"};

// A local part holding letters outside ASCII.
std::string NonAsciiLocalPart(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> script(0, 2), small(0, 99), han(0, kHan.size() - 1);
  std::uniform_int_distribution<size_t> cyr(0, kCyrillic.size() - 1), acc(0, kAccented.size() - 1);
  std::uniform_int_distribution<size_t> last(0, kLast.size() - 1);
  std::string s;
  switch (script(rng)) {
    case 0:
      // Each table entry is a whole multi-byte character, so joining entries keeps the UTF-8
      // valid. Half the names get a third character.
      s = std::string(kHan[han(rng)]) + std::string(kHan[han(rng)]);
      if (small(rng) < 50) s += kHan[han(rng)];
      s += std::to_string(small(rng));
      break;
    case 1:
      s = std::string(kCyrillic[cyr(rng)]) + "." + std::string(kLast[last(rng)]);
      if (small(rng) < 60) s += std::to_string(small(rng));
      break;
    default:
      s = std::string(kAccented[acc(rng)]) + std::string(small(rng) < 50 ? "." : "") +
          std::string(kLast[last(rng)]) + std::to_string(small(rng));
      break;
  }
  return s;
}

// Changes a non-empty address in place. The program sets no locale, so toupper alters only ASCII
// letters and leaves UTF-8 bytes whole. The casts to unsigned char are needed because toupper is
// undefined for negative values.
void CaseVariant(std::string& address, std::mt19937_64& rng) {
  std::uniform_int_distribution<int> how(0, 2);
  switch (how(rng)) {
    case 0:  // Capitalised local part
      // A first character that is a digit or non-ASCII stays as it is, which makes the line an
      // exact repeat.
      address[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(address[0])));
      break;
    case 1:  // all upper case
      for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    default:  // upper-case domain
      // Starts at the @, which toupper leaves alone; without one, find returns npos and the loop
      // does nothing.
      for (size_t i = address.find('@'); i < address.size(); ++i) {
        address[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(address[i])));
      }
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s COUNT SEED [NON_ASCII_PERCENT] > list.txt\n", argv[0]);
    return 2;
  }
  // Text that is not a number reads as 0, which gives an empty list.
  const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
  std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
  const double nonAscii = argc == 4 ? std::strtod(argv[3], nullptr) / 100.0 : 0.0;
  // Built before any address, so the domain table depends on the seed alone and not on COUNT or
  // the non-ASCII share.
  const Domains domains(rng, 200000);
  // Earlier addresses, to repeat: about one line in eight is a repeat, a third of
  // those in another letter case.
  std::vector<std::string> seen;
  seen.reserve(1 << 20);
  std::uniform_real_distribution<double> u(0, 1);
  std::string out;
  out.reserve(1 << 22);
  for (unsigned long long n = 0; n < count; ++n) {
    std::string address;
    // The empty test comes first: the first line has nothing to repeat and makes no draw here.
    if (!seen.empty() && u(rng) < 0.125) {
      address = seen[std::uniform_int_distribution<size_t>(0, seen.size() - 1)(rng)];
      // Works on a copy, so the pool keeps the spelling first generated.
      if (u(rng) < 0.33) CaseVariant(address, rng);
    } else {
      // Drawn only with a share, so that the all-ASCII list stays what it was.
      const bool other = nonAscii > 0 && u(rng) < nonAscii;
      address = (other ? NonAsciiLocalPart(rng) : LocalPart(rng)) + "@" + domains.Pick(rng);
      // The pool grows to 1048576 addresses; after that each new one overwrites a random slot,
      // which bounds memory and still lets late addresses be repeated. Repeats are not added.
      if (seen.size() < (1 << 20)) {
        seen.push_back(address);
      } else {
        seen[std::uniform_int_distribution<size_t>(0, seen.size() - 1)(rng)] = address;
      }
    }
    out += address;
    out += "\r\n";
    // Writes out 256 bytes short of the reserved 4 MiB. The longest line these tables can build is
    // far shorter than that, so the buffer does not have to grow.
    if (out.size() >= (1 << 22) - 256) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  // Sends the remainder that never reached the threshold.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
