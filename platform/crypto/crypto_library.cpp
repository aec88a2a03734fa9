/*
 * Fills a table of libcrypto function pointers by name on the first call and hands that same table
 * out afterwards.
 */
#include "crypto_library.h"

#include "dynamic_library.h"

namespace sorvane {

const CryptoLibrary* LoadCrypto(QString& reason)
{
    // A static local is initialised once even when threads race, and the outcome is kept, so a
    // failed load is not tried again.
    static const LibraryTable<CryptoLibrary> loaded = LoadLibraryTable<CryptoLibrary>("libcrypto.so.3", [](CryptoLibrary& f, auto resolve) {
        return resolve("EVP_CIPHER_CTX_new", f.cipher_ctx_new) && resolve("EVP_CIPHER_CTX_free", f.cipher_ctx_free) &&
               resolve("EVP_CipherInit_ex", f.cipher_init_ex) &&
               resolve("EVP_CIPHER_CTX_set_padding", f.cipher_ctx_set_padding) &&
               resolve("EVP_CipherUpdate", f.cipher_update) && resolve("EVP_CipherFinal_ex", f.cipher_final_ex) &&
               resolve("EVP_aes_192_ecb", f.aes_192_ecb) && resolve("EVP_aes_192_cfb8", f.aes_192_cfb8) &&
               resolve("SHA1", f.sha1) && resolve("RAND_bytes", f.rand_bytes);
    });
    return loaded.Get(reason);
}

} // namespace sorvane
