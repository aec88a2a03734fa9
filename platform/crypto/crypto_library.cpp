#include "crypto_library.h"

#include "dynamic_library.h"

namespace sorvane {

namespace {

struct Loaded {
    CryptoLibrary functions{};
    bool ok = false;
    QString reason;
};

Loaded Load()
{
    Loaded loaded;
    constexpr const char* kFile = "libcrypto.so.3";
    void* library = OpenLibrary(kFile, loaded.reason);
    if (!library)
        return loaded;
    const auto Resolve = [library, kFile](const char* name, auto& function, QString& reason) {
        return ResolveFunction(library, kFile, name, function, reason);
    };
    CryptoLibrary& f = loaded.functions;
    loaded.ok = Resolve("EVP_CIPHER_CTX_new", f.cipher_ctx_new, loaded.reason) &&
                Resolve("EVP_CIPHER_CTX_free", f.cipher_ctx_free, loaded.reason) &&
                Resolve("EVP_CipherInit_ex", f.cipher_init_ex, loaded.reason) &&
                Resolve("EVP_CIPHER_CTX_set_padding", f.cipher_ctx_set_padding, loaded.reason) &&
                Resolve("EVP_CipherUpdate", f.cipher_update, loaded.reason) &&
                Resolve("EVP_CipherFinal_ex", f.cipher_final_ex, loaded.reason) &&
                Resolve("EVP_aes_192_ecb", f.aes_192_ecb, loaded.reason) &&
                Resolve("EVP_aes_192_cfb8", f.aes_192_cfb8, loaded.reason) &&
                Resolve("SHA1", f.sha1, loaded.reason) &&
                Resolve("RAND_bytes", f.rand_bytes, loaded.reason);
    return loaded;
}

} // namespace

const CryptoLibrary* LoadCrypto(QString& reason)
{
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        reason = loaded.reason;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace sorvane
