/*
 * Keeps a password as Base64 text enciphered with AES-192 under a passphrase from the settings.
 * PasswordPassphrase reads that passphrase or creates and stores it on first use.
 * KERNEL_SetPassword and KERNEL_GetPassword both go through Feedback, which derives key and
 * initial vector anew from the passphrase on each call. A password can therefore be read back just
 * with the passphrase it was set with.
 */
#include "qm_password.h"

#include "qm_lair.h"
#include "qm_trace.h"

#include "crypto_library.h"

#include <array>
#include <cstring>
#include <memory>

namespace sorvane {

namespace {

using Block = std::array<unsigned char, 16>;
using Key = std::array<unsigned char, 24>;

// Key and initial vector of one operation; wiped when it goes.
struct CipherKeys {
    // SHA-1 fills the first 20 of the 24 bytes; the last 4 stay zero from this initialiser and are
    // part of the key, so stored passwords depend on them.
    Key key{};
    Block iv{};
    ~CipherKeys()
    {
        explicit_bzero(key.data(), key.size());
        explicit_bzero(iv.data(), iv.size());
    }
};

// The cipher library, loaded at the first password; null (traced) when it
// cannot be loaded.
const CryptoLibrary* Crypto()
{
    QString reason;
    const CryptoLibrary* crypto = LoadCrypto(reason);
    if (!crypto)
        TraceError(u"_password: no cipher library: %s", reason);
    return crypto;
}

// Runs one cipher over exactly 16 bytes, without padding.
bool Run(const CryptoLibrary& c, const EVP_CIPHER* cipher, const Key& key, const unsigned char* iv, bool encrypt, const Block& in, Block& out)
{
    const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(c.cipher_ctx_new(), c.cipher_ctx_free);
    int n = 0, tail = 0;
    // Each step runs only if the one before it succeeded, beginning with the context itself. With
    // padding off, 16 bytes in must give 16 bytes out, which the final sum checks.
    return ctx && c.cipher_init_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1
        && c.cipher_ctx_set_padding(ctx.get(), 0) == 1
        && c.cipher_update(ctx.get(), out.data(), &n, in.data(), int(in.size())) == 1
        && c.cipher_final_ex(ctx.get(), out.data() + n, &tail) == 1 && n + tail == int(out.size());
}

bool MakeKeys(const CryptoLibrary& c, const QByteArray& passphrase, CipherKeys& keys)
{
    c.sha1(reinterpret_cast<const unsigned char*>(passphrase.constData()), size_t(passphrase.size()), keys.key.data());
    Block ones;
    ones.fill(0xFF);
    // The initial vector is a block of 0xFF bytes enciphered with the key, so it need not be
    // stored beside the password. ECB takes no vector of its own, hence the null.
    return Run(c, c.aes_192_ecb(), keys.key, nullptr, true, ones, keys.iv);
}

// Enciphers or deciphers the 16 bytes in place in 8-bit cipher feedback.
bool Feedback(const QByteArray& passphrase, bool encrypt, Block& bytes)
{
    const CryptoLibrary* c = Crypto();
    CipherKeys keys;
    Block out{};
    const bool ok = c && MakeKeys(*c, passphrase, keys) && Run(*c, c->aes_192_cfb8(), keys.key, keys.iv.data(), encrypt, bytes, out);
    // The input is overwritten even on failure, so callers must check the result before using the
    // bytes.
    bytes = out;
    explicit_bzero(out.data(), out.size());
    // A missing library has already been traced by Crypto.
    if (c && !ok)
        TraceError(u"_password: cipher failed");
    return ok;
}

} // namespace

QByteArray PasswordPassphrase(_lair& settings)
{
    static const QString key = QStringLiteral("Options\\Passwords");
    static const QString value = QStringLiteral("Passphrase");
    LairKeyScope scope(settings);
    settings.SetKey(key);
    QByteArray passphrase = settings.ReadString(value, {}).toLatin1();
    if (passphrase.isEmpty()) {
        // Printable ASCII without the blank, drawn without bias.
        passphrase.clear();
        const CryptoLibrary* c = Crypto();
        while (c && passphrase.size() < PASSPHRASE_LENGTH) {
            unsigned char byte = 0;
            if (c->rand_bytes(&byte, 1) != 1) {
                TraceError(u"_password: no random bytes for the passphrase");
                passphrase.clear();
                break;
            }
            // 188 is twice 94, so each of the 94 characters from "!" to "~" comes from exactly two
            // byte values: 0 and 94 both give "!", 93 and 187 both give "~". Bytes from 188 to 255
            // are drawn again, as they would favour the first characters.
            if (byte < 188)
                passphrase.append(char('!' + byte % 94));
        }
        // A passphrase that was not stored is given up, because passwords enciphered with it could
        // not be read after the next start. Callers get an empty one.
        if (!passphrase.isEmpty() && settings.WriteString(value, QString::fromLatin1(passphrase)) != _OK) {
            TraceError(u"_password: the passphrase could not be stored");
            passphrase.clear();
        }
    }
    return passphrase;
}

void _password::KERNEL_SetPassword(const QString& clear)
{
    Block bytes{};
    const QByteArray latin = clear.left(PASSWORD_MAX_LENGTH).toLatin1();
    // The rest of the block stays zero, which marks the end of the password when it is read.
    // PASSWORD_MAX_LENGTH must not exceed the block's 16 bytes.
    std::copy(latin.begin(), latin.end(), bytes.begin());
    // The whole block is enciphered, so the stored text has 24 characters whatever the password's
    // length; a failure leaves it empty, which reads back as no password.
    stored_ = Feedback(passphrase_, true, bytes)
        ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64())
        : QString();
    explicit_bzero(bytes.data(), bytes.size());
}

QString _password::KERNEL_GetPassword() const
{
    if (stored_.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(stored_.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (stored_.size() % 4 != 0 || !decoded) {
        TraceAssert(false, u"_password.KERNEL_GetPassword: B64Decode: failed");
        return {};
    }
    Block bytes{};
    // Shorter data leaves zeros at the end of the block, and longer data is cut so that it cannot
    // run past it.
    std::copy_n(decoded.decoded.cbegin(), std::min<qsizetype>(decoded.decoded.size(), PASSWORD_MAX_LENGTH), bytes.begin());
    QString clear;
    if (Feedback(passphrase_, false, bytes)) {
        // Without a zero byte the search ends at the block's end and all 16 bytes are taken.
        const auto end = std::find(bytes.begin(), bytes.end(), 0);
        clear = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(end - bytes.begin()));
    }
    explicit_bzero(bytes.data(), bytes.size());
    return clear;
}

} // namespace sorvane
