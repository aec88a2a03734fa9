// Stored passwords: known answers computed outside the program with the
// openssl command line, damaged stored texts, and the generated passphrase.
//
// The known answers, for the passphrase "Sorvane-test-pass1":
//   key = SHA-1(passphrase) + 00000000
//   iv  = openssl enc -aes-192-ecb -K <key> -nopad  of sixteen 0xFF bytes
//   stored = base64(openssl enc -aes-192-cfb8 -K <key> -iv <iv> -nosalt
//                   of the first 16 bytes of the password, zero-padded)
#include "hive.h"
#include "qm_lair.h"
#include "qm_password.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

const QByteArray kPassphrase = "Sorvane-test-pass1";

TEST(Password, KnownAnswersBothWays)
{
    const struct {
        const char* clear;
        const char* stored;
        const char* back;
    } cases[] = {
        {"", "ttB5sQ0GgE8T07P/CkoP5A==", ""},
        {"secret", "xSeOn+V3kwEcsZjJGxvcPw==", "secret"},
        {"abcdefghijklmnopqrst", "155zW093Z1cRAB5oX2v58w==", "abcdefghijklmnop"},  // cut to 16
    };
    for (const auto& c : cases) {
        _password p(kPassphrase);
        p.KERNEL_SetPassword(c.clear);
        EXPECT_EQ(p.Stored(), c.stored) << c.clear;
        _password q(kPassphrase);
        q.SetStored(c.stored);
        EXPECT_EQ(q.KERNEL_GetPassword(), c.back) << c.clear;
    }
}

TEST(Password, DamagedAndForeignStoredTexts)
{
    CapturedTrace trace(0);
    for (const char* damaged : {"xSeOn+V3kwEcsZjJGxvcP", "xSeOn+V3kwEcsZjJGxvcPw=", "xSeOn+V3kw!cs*jJGxvcPw=="}) {
        trace.Clear();
        _password p(kPassphrase);
        p.SetStored(damaged);
        EXPECT_EQ(p.KERNEL_GetPassword(), "") << damaged;
        EXPECT_EQ(trace.Lines("ASSERT"), QStringList{"_password.KERNEL_GetPassword: B64Decode: failed"}) << damaged;
    }

    // A short stored text is padded before deciphering: its first
    // characters still come back.
    _password shortText(kPassphrase);
    shortText.SetStored("xSeOn+V3kw==");
    EXPECT_EQ(shortText.KERNEL_GetPassword(), "secret");

    // Another passphrase reads something else.
    _password other("another-passphrase");
    other.SetStored("xSeOn+V3kwEcsZjJGxvcPw==");
    EXPECT_NE(other.KERNEL_GetPassword(), "secret");

    // An empty stored text is an empty password.
    _password empty(kPassphrase);
    EXPECT_EQ(empty.KERNEL_GetPassword(), "");
}

_lair& Store(std::shared_ptr<Hive> hive, _lair& settings)
{
    settings.SetHive(std::move(hive));
    settings.SetCompany("Sorvane");
    settings.SetApp("sorvane");
    settings.Loaded();
    return settings;
}

TEST(Password, PassphraseIsGeneratedOnceAndKept)
{
    const std::shared_ptr<Hive> hive = NewMemoryHive();
    _lair settings;
    Store(hive, settings).SetKey("Sentinels\\Mail");
    const QByteArray first = PasswordPassphrase(settings);
    ASSERT_EQ(first.size(), PASSPHRASE_LENGTH);
    for (char c : first)
        EXPECT_TRUE(c > ' ' && c < 127) << int(c);
    EXPECT_EQ(settings.Key(), "Sentinels\\Mail");  // the caller's key is back

    // Stored: a second use, and a store on the same hive, read the same one.
    EXPECT_EQ(PasswordPassphrase(settings), first);
    _lair again;
    EXPECT_EQ(PasswordPassphrase(Store(hive, again)), first);

    // Another installation has its own.
    _lair elsewhere;
    EXPECT_NE(PasswordPassphrase(Store(NewMemoryHive(), elsewhere)), first);
}

} // namespace
