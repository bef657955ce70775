#include <gtest/gtest.h>

#include "common/compare_no_case.h"
#include "tidy/mail/mailbox_form.h"

namespace tolvarix {
namespace {

struct Pair {
  std::string a, b;
};

// Spellings of one mailbox as lists hold them.
const Pair kSameMailbox[] = {
    {"alice@example.com ", "alice@example.com"},
    {"alice@example.com\t", "alice@example.com"},
    {"alice@example.com\u00A0", "alice@example.com"},
    {"\u3000alice@example.com", "alice@example.com"},
    {"\uFEFFdave@example.com", "dave@example.com"},
    {"dave@example.com\u200B", "dave@example.com"},
    {"carol@xn--bcher-kva.de", "carol@bücher.de"},
    {"a@bücher.de", "a@XN--BCHER-KVA.DE"},
    {"a@BÜCHER.DE", "a@bücher.de"},
    {"a@BüCHER.DE", "A@xn--bcher-kva.de"},
    {"a@ｅｘａｍｐｌｅ.com", "a@example.com"},
    {"a@example。com", "a@example.com"},
    {"a@example．com", "a@example.com"},
    {"a@example｡com", "a@example.com"},
    {"josé@example.com", "jose\u0301@example.com"},
    {"Bob@Example.COM", "bob@example.com"},
    {"\"a@b\"@bücher.de", "\"A@B\"@xn--bcher-kva.de"},  // the domain is after the last "@"
};

// Different mailboxes, or texts the form must not touch.
const Pair kDifferentMailboxes[] = {
    {"straße@example.com", "strasse@example.com"},
    {"a@straße.de", "a@strasse.de"},  // nontransitional: ß is its own letter
    {"ıvan@example.com", "ivan@example.com"},
    {"\u0430lice@example.com", "alice@example.com"},  // Cyrillic a
    {"a b@example.com", "ab@example.com"},            // blanks inside stay
    {"a\u200Bb@example.com", "ab@example.com"},
    {"a@exa mple.com", "a@example.com"},
    {"a@bücher.de", "a@bucher.de"},
    {"xn--bcher-kva@example.com", "bücher@example.com"},  // only the domain is mapped
    {"a@-bücher.de", "a@-bucher.de"},                     // refused, kept as written
    {"a@example.com", "a@example.com."},
};

TEST(MailboxFormTest, SpellingsOfOneMailboxAreEqualAndOthersStayApart) {
  const SystemLocale locale = SystemLocale::FromName("en_US.UTF-8");
  const MailboxForm form(locale.Page());
  for (const Pair& p : kSameMailbox) {
    EXPECT_TRUE(SameMailbox(p.a, p.b, form, locale)) << p.a << " / " << p.b;
  }
  for (const Pair& p : kDifferentMailboxes) {
    EXPECT_FALSE(SameMailbox(p.a, p.b, form, locale)) << p.a << " / " << p.b;
  }
}

TEST(MailboxFormTest, FormsAreStableAndPlainAsciiIsItsOwnForm) {
  const MailboxForm form(CodePage::Utf8());
  for (const Pair& p : kSameMailbox) {
    for (const std::string& e : {p.a, p.b}) {
      const std::string once = form.Of(e);
      EXPECT_EQ(form.Of(once), once) << e;
    }
  }
  EXPECT_EQ(form.Of(" a@b.com\u00A0"), "a@b.com");
  EXPECT_EQ(form.Of("a@XN--BCHER-KVA.de"), "a@bücher.de");
  EXPECT_EQ(form.Of("a@-bücher.de"), "a@-bücher.de");
  EXPECT_EQ(form.Of("\u00A0"), "");
  EXPECT_EQ(form.Of("no at sign\u00A0"), "no at sign");
  // Bytes that are not UTF-8: the entry is taken as it is, blanks too.
  EXPECT_EQ(form.Of(" a\xff@b.com "), " a\xff@b.com ");

  for (std::string_view own : {"", "a@b.com", "A@EXAMPLE.COM", "x", "xn--a@b.com", "a@b.xn-"}) {
    EXPECT_TRUE(IsOwnMailboxForm(own)) << own;
    std::string buffer;
    EXPECT_EQ(form.Of(own, buffer).data(), own.data()) << own;
  }
  for (std::string_view other : {" a@b.com", "a@b.com\t", "a@xn--b.com", "a@b.XN--c", "é@b"}) {
    EXPECT_FALSE(IsOwnMailboxForm(other)) << other;
  }
}

// Under GBK the entries are GBK bytes; the form is spelled in GBK too.
TEST(MailboxFormTest, WorksInTheCodePageOfTheRun) {
  const SystemLocale locale = SystemLocale::FromName("zh_CN.GBK");
  const CodePage& gbk = locale.Page();
  ASSERT_FALSE(gbk.IsUtf8());
  const MailboxForm form(gbk);
  const Pair same[] = {
      {"a@ｅｘａｍｐｌｅ.com", "a@example.com"},
      {"a@example。com", "a@example.com"},
      {"\u3000张三@例子.中国", "张三@例子.中国"},
      {"张三@例子.中国", "张三@xn--fsqu00a.xn--fiqs8s"},
      {"carol@bücher.de", "carol@xn--bcher-kva.de"},
  };
  for (const Pair& p : same) {
    EXPECT_TRUE(SameMailbox(gbk.FromUtf8(p.a), gbk.FromUtf8(p.b), form, locale)) << p.a;
  }
  EXPECT_EQ(form.Of(gbk.FromUtf8("张三@xn--fsqu00a.xn--fiqs8s")), gbk.FromUtf8("张三@例子.中国"));
  // A form GBK cannot spell leaves the entry as it is.
  const std::string thai = "a@xn--o3cw4h.com";  // Thai letters are not in GBK
  EXPECT_EQ(form.Of(thai), thai);
  EXPECT_FALSE(
      SameMailbox(gbk.FromUtf8("张三@例子.中国"), gbk.FromUtf8("张三@例子.中国a"), form, locale));
}

}  // namespace
}  // namespace tolvarix
