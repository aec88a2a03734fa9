// libcrypto, loaded when a stored password is first enciphered or
// deciphered rather than with the program: linked at start it costs every
// engine about 1.4 MiB, for passwords most setups never store.
//
// The functions this program calls, resolved once by name from the
// library's stable ABI (libcrypto.so.3); the types come from the OpenSSL
// headers as usual. Any thread: the first caller loads, later callers get
// the same table.
#pragma once

#include <QString>

#include <openssl/evp.h>

#include <cstddef>

namespace sorvane {

struct CryptoLibrary {
    EVP_CIPHER_CTX* (*cipher_ctx_new)();
    void (*cipher_ctx_free)(EVP_CIPHER_CTX*);
    int (*cipher_init_ex)(EVP_CIPHER_CTX*, const EVP_CIPHER*, ENGINE*, const unsigned char* key, const unsigned char* iv, int encrypt);
    int (*cipher_ctx_set_padding)(EVP_CIPHER_CTX*, int);
    int (*cipher_update)(EVP_CIPHER_CTX*, unsigned char* out, int* outLength, const unsigned char* in, int inLength);
    int (*cipher_final_ex)(EVP_CIPHER_CTX*, unsigned char* out, int* outLength);
    const EVP_CIPHER* (*aes_192_ecb)();
    const EVP_CIPHER* (*aes_192_cfb8)();
    unsigned char* (*sha1)(const unsigned char* data, size_t size, unsigned char* digest);
    int (*rand_bytes)(unsigned char* buffer, int size);
};

// The loaded library; null when it cannot be loaded, with the reason.
const CryptoLibrary* LoadCrypto(QString& reason);

} // namespace sorvane
