// Stored passwords: the enciphered form in which the settings keep the
// passwords of mailboxes and proxies, and back.
//
// The stored form is 24 characters: Base64 of the first 16 bytes of the
// password (Latin-1, zero-padded) enciphered with AES-192 in 8-bit cipher
// feedback. The key is the SHA-1 digest of the program's passphrase followed
// by four zero bytes; the initial vector is the encryption of sixteen 0xFF
// bytes with that key. So one password always gives the same stored text.
//
// The passphrase is never part of the program: it is a setting made of 18
// random printable characters, generated the first time it is needed, so
// every installation has its own. Key material and clear bytes are wiped
// after each operation; only the stored text is kept between calls.
#pragma once

#include <QByteArray>
#include <QString>

namespace sorvane {

class _lair;

// Longest password the stored form keeps.
inline constexpr int PASSWORD_MAX_LENGTH = 16;
// Length of a generated passphrase.
inline constexpr int PASSPHRASE_LENGTH = 18;

// The program's passphrase from the settings, generated and stored on first
// use. Empty only when no random bytes or no settings store are available.
QByteArray PasswordPassphrase(_lair& settings);

class _password {
public:
    explicit _password(QByteArray passphrase) : passphrase_(std::move(passphrase)) {}
    _password(const _password&) = delete;
    _password& operator=(const _password&) = delete;

    // Enciphers the clear text (its first 16 characters) and keeps the result.
    void KERNEL_SetPassword(const QString& clear);
    // Deciphers the kept stored text. A text that is not Base64 gives an
    // empty password and an assertion line.
    QString KERNEL_GetPassword() const;

    QString Stored() const { return stored_; }
    void SetStored(const QString& stored)
    {
        if (stored != stored_)
            stored_ = stored;
    }

private:
    QByteArray passphrase_;
    QString stored_;
};

} // namespace sorvane
