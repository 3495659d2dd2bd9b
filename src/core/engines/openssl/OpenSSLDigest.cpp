/*
 * Turns an algorithm name into hash engines backed by a libcrypto that is opened at run time with
 * dlopen. loadCryptoLibrary fills one CryptoLibrary record with function pointers, and a symbol
 * that is not found stays null, so complete() decides later what can be used. OpenSSLDigestType
 * looks for a row in directDigests first and fetches the algorithm through EVP when no row serves;
 * makeEngine then follows that choice. The engines keep references or views into the CryptoLibrary
 * record, so the record has to outlive them. Reading a digest with finalizedHex works on a copied
 * context, while finishedHex uses up the engine's own.
 */
#include "engines/openssl/OpenSSLDigest.h"

#include <array>
#include <cstddef>
#include <dlfcn.h>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The direct digest functions are deprecated in OpenSSL 3 but still exported, and they are
// the ones that skip the provider start-up. Only their declarations are used here: every
// function is taken from the library at run time.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include "HexEncoder.h"
#include "engines/DigestEngine.h"
#include "errors/ServiceError.h"

namespace orlinde {
namespace openssl_detail {

// OpenSSL 3's library name: the version whose interface the declarations above describe.
constexpr const char* cryptoLibraryFileName = "libcrypto.so.3";

// The init, update and final functions of one direct digest, typed by its context. The three are
// usable only as a set, so one missing symbol makes complete() false and the algorithm is tried
// through EVP instead.
template <typename Context>
struct DirectFunctions {
    int (*init)(Context*) = nullptr;
    int (*update)(Context*, const void*, std::size_t) = nullptr;
    int (*final)(unsigned char*, Context*) = nullptr;

    bool complete() const noexcept { return init != nullptr && update != nullptr && final; }
};

// The direct functions must be declared as DirectFunctions calls them.
template <typename Context, typename Init, typename Update, typename Final>
constexpr bool declaredAs() {
    // Compares whole pointer types, so a header whose return type or parameters differ stops the
    // build here; the cast in take() would otherwise hide the mismatch until a call went wrong.
    const bool init = std::is_same_v<Init, int (*)(Context*)>;
    const bool update = std::is_same_v<Update, int (*)(Context*, const void*, std::size_t)>;
    const bool final = std::is_same_v<Final, int (*)(unsigned char*, Context*)>;
    return init && update && final;
}
// For (SHA256_CTX, SHA224) this checks SHA224_Init, SHA224_Update and SHA224_Final. decltype names
// the functions without evaluating them, so the check creates no link-time need for libcrypto.
#define ORLINDE_DIRECT_DECLARED_AS(Context, prefix)                                             \
    static_assert(declaredAs<Context, decltype(&::prefix##_Init), decltype(&::prefix##_Update), \
                             decltype(&::prefix##_Final)>())
ORLINDE_DIRECT_DECLARED_AS(MD5_CTX, MD5);
ORLINDE_DIRECT_DECLARED_AS(SHA_CTX, SHA1);
ORLINDE_DIRECT_DECLARED_AS(SHA256_CTX, SHA224);
ORLINDE_DIRECT_DECLARED_AS(SHA256_CTX, SHA256);
ORLINDE_DIRECT_DECLARED_AS(SHA512_CTX, SHA384);
ORLINDE_DIRECT_DECLARED_AS(SHA512_CTX, SHA512);
#undef ORLINDE_DIRECT_DECLARED_AS

struct EVPFunctions {
    decltype(&::EVP_MD_fetch) fetch = nullptr;
    decltype(&::EVP_MD_free) free = nullptr;
    decltype(&::EVP_MD_CTX_new) newContext = nullptr;
    decltype(&::EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&::EVP_MD_CTX_copy_ex) copyContext = nullptr;
    decltype(&::EVP_DigestInit_ex2) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;

    bool complete() const noexcept {
        return fetch && free && newContext && freeContext && copyContext && init && update && final;
    }
};

// The pointers start null, so a record that was never filled means a library that offers nothing.
struct CryptoLibrary {
    void* handle = nullptr;
    std::string implementationName = "OpenSSL";
    DirectFunctions<MD5_CTX> md5;
    DirectFunctions<SHA_CTX> sha1;
    DirectFunctions<SHA256_CTX> sha224;
    DirectFunctions<SHA256_CTX> sha256;
    DirectFunctions<SHA512_CTX> sha384;
    DirectFunctions<SHA512_CTX> sha512;
    EVPFunctions evp;
};

struct DirectDigest {
    std::string_view openSSLName;
    bool (*offered)(const CryptoLibrary&) noexcept;
    std::unique_ptr<DigestEngine> (*makeEngine)(const CryptoLibrary&);
};

}  // namespace openssl_detail

namespace {

using openssl_detail::CryptoLibrary;
using openssl_detail::DirectDigest;
using openssl_detail::DirectFunctions;

// An engine on one of the direct digest functions. Their contexts are plain values: reading
// the digest finalises a copy.
template <typename Context, std::size_t digestLength>
class DirectDigestEngine final : public DigestEngine {
public:
    // Copies the three pointers but only views the name, which belongs to the library record.
    // complete() must have held for the functions, since init is called without a null test.
    DirectDigestEngine(const DirectFunctions<Context>& functions, std::string_view name)
        : functions_(functions), name_(name) {
        functions_.init(&context_);
    }

    // The direct functions fail only on a null context.
    void update(ByteView bytes) override {
        functions_.update(&context_, bytes.data(), bytes.size());
    }

    std::string finalizedHex() const override {
        Context copy = context_;
        return finish(copy);
    }

    std::string finishedHex() override { return finish(context_); }

    std::string_view implementationName() const override { return name_; }

private:
    std::string finish(Context& context) const {
        // final is given no buffer size and writes as many bytes as the algorithm yields, so
        // digestLength has to match the function set. SHA224 shares SHA256_CTX with SHA256 but
        // gives 28 bytes, not 32.
        std::array<unsigned char, digestLength> digest{};
        functions_.final(digest.data(), &context);
        return HexEncoder::string(ByteView(digest.data(), digest.size()));
    }

    DirectFunctions<Context> functions_;
    std::string_view name_;
    Context context_{};
};

// Binds one field of CryptoLibrary at compile time. A pointer to member names the field, not an
// address, so the table of rows can be constant before a library is loaded; the functions are read
// from the record passed in.
template <typename Context, DirectFunctions<Context> CryptoLibrary::*functions,
          std::size_t digestLength>
struct DirectRow {
    static bool offered(const CryptoLibrary& library) noexcept {
        return (library.*functions).complete();
    }
    static std::unique_ptr<DigestEngine> makeEngine(const CryptoLibrary& library) {
        return std::make_unique<DirectDigestEngine<Context, digestLength>>(
            library.*functions, library.implementationName);
    }
    static constexpr DirectDigest row(std::string_view openSSLName) {
        return {openSSLName, &offered, &makeEngine};
    }
};

constexpr DirectDigest directDigests[] = {
    DirectRow<MD5_CTX, &CryptoLibrary::md5, MD5_DIGEST_LENGTH>::row("MD5"),
    DirectRow<SHA_CTX, &CryptoLibrary::sha1, SHA_DIGEST_LENGTH>::row("SHA1"),
    DirectRow<SHA256_CTX, &CryptoLibrary::sha224, SHA224_DIGEST_LENGTH>::row("SHA224"),
    DirectRow<SHA256_CTX, &CryptoLibrary::sha256, SHA256_DIGEST_LENGTH>::row("SHA256"),
    DirectRow<SHA512_CTX, &CryptoLibrary::sha384, SHA384_DIGEST_LENGTH>::row("SHA384"),
    DirectRow<SHA512_CTX, &CryptoLibrary::sha512, SHA512_DIGEST_LENGTH>::row("SHA512"),
};

struct ContextDeleter {
    const openssl_detail::EVPFunctions* evp;
    void operator()(EVP_MD_CTX* context) const noexcept { evp->freeContext(context); }
};
using ContextPointer = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

// An engine on the EVP interface, for the algorithms only a provider serves.
class EVPDigestEngine final : public DigestEngine {
public:
    EVPDigestEngine(const CryptoLibrary& library, const EVP_MD* digest)
        : evp_(library.evp),
          name_(library.implementationName),
          context_(evp_.newContext(), ContextDeleter{&evp_}) {
        // When init fails, context_ is already built, so its deleter frees the context as the
        // exception leaves.
        if (!context_ || evp_.init(context_.get(), digest, nullptr) != 1) {
            throw std::bad_alloc();
        }
    }

    void update(ByteView bytes) override {
        // Fails only on an uninitialised context, which the constructor rules out.
        evp_.update(context_.get(), bytes.data(), bytes.size());
    }

    std::string finalizedHex() const override {
        // Finalising the copy leaves the running context open, so update can go on after the
        // digest was read.
        ContextPointer copy(evp_.newContext(), ContextDeleter{&evp_});
        if (!copy || evp_.copyContext(copy.get(), context_.get()) != 1) {
            throw std::bad_alloc();
        }
        return finish(copy.get());
    }

    // No copy of the context: for a file that is read once, the copy's allocation and its
    // provider state cost about as much as the finalisation itself.
    std::string finishedHex() override { return finish(context_.get()); }

    std::string_view implementationName() const override { return name_; }

private:
    std::string finish(EVP_MD_CTX* context) const {
        // The buffer fits the largest digest EVP produces, and length says how much was filled:
        // for SHA3-256 that is 32 bytes, giving 64 hexadecimal characters.
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (evp_.final(context, digest.data(), &length) != 1) {
            throw std::bad_alloc();
        }
        return HexEncoder::string(ByteView(digest.data(), length));
    }

    // Declared before context_ because members are initialised in declaration order and context_
    // is made through evp_. Being a reference, it makes &evp_ in the deleters an address in the
    // library record, not in the engine.
    const openssl_detail::EVPFunctions& evp_;
    std::string_view name_;
    ContextPointer context_;
};

// The cast target is deduced from the pointer being filled, so name must be the very function that
// field was declared for. A missing symbol stores null.
template <typename Function>
void take(void* handle, const char* name, Function& function) noexcept {
    // POSIX guarantees a function's address survives the round trip through void*.
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

template <typename Context>
void takeDirect(void* handle, const char* prefix, DirectFunctions<Context>& functions) {
    // With the prefix "SHA256" the lookups are SHA256_Init, SHA256_Update and SHA256_Final; the
    // prefix must belong to the field passed with it.
    const std::string name(prefix);
    take(handle, (name + "_Init").c_str(), functions.init);
    take(handle, (name + "_Update").c_str(), functions.update);
    take(handle, (name + "_Final").c_str(), functions.final);
}

}  // namespace

namespace openssl_detail {

std::shared_ptr<const CryptoLibrary> loadCryptoLibrary(const char* fileName) {
    auto library = std::make_shared<CryptoLibrary>();
    // Local: its symbols must not stand in for anyone else's. Never closed, since OpenSSL
    // registers clean-up at exit.
    void* const handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    // An empty record rather than an error: complete() is false throughout, and the
    // OpenSSLDigestType constructor turns that into digestUnavailable.
    if (handle == nullptr) {
        return library;
    }
    library->handle = handle;

    decltype(&::OpenSSL_version) version = nullptr;
    take(handle, "OpenSSL_version", version);
    if (version != nullptr) {
        library->implementationName = std::string("OpenSSL ") + version(OPENSSL_VERSION_STRING);
    }
    takeDirect(handle, "MD5", library->md5);
    takeDirect(handle, "SHA1", library->sha1);
    takeDirect(handle, "SHA224", library->sha224);
    takeDirect(handle, "SHA256", library->sha256);
    takeDirect(handle, "SHA384", library->sha384);
    takeDirect(handle, "SHA512", library->sha512);

    EVPFunctions& evp = library->evp;
    take(handle, "EVP_MD_fetch", evp.fetch);
    take(handle, "EVP_MD_free", evp.free);
    take(handle, "EVP_MD_CTX_new", evp.newContext);
    take(handle, "EVP_MD_CTX_free", evp.freeContext);
    take(handle, "EVP_MD_CTX_copy_ex", evp.copyContext);
    take(handle, "EVP_DigestInit_ex2", evp.init);
    take(handle, "EVP_DigestUpdate", evp.update);
    take(handle, "EVP_DigestFinal_ex", evp.final);
    return library;
}

// The static is initialised once even when several threads arrive together; the others wait. A
// library that did not load is remembered as an empty record, so later calls do not try again.
const CryptoLibrary& cryptoLibrary() {
    // Never destroyed: an engine may still be running on another thread while the process
    // exits.
    static const auto* const library =
        new std::shared_ptr<const CryptoLibrary>(loadCryptoLibrary(cryptoLibraryFileName));
    return **library;
}

}  // namespace openssl_detail

OpenSSLDigestType::OpenSSLDigestType(const char* openSSLName)
    : OpenSSLDigestType(openSSLName, openssl_detail::cryptoLibrary()) {}

OpenSSLDigestType::OpenSSLDigestType(const char* openSSLName,
                                     const openssl_detail::CryptoLibrary& library)
    : library_(library) {
    // The name is compared exactly. A row whose functions are incomplete is passed over, and the
    // same name is then tried through EVP.
    for (const DirectDigest& row : directDigests) {
        if (row.openSSLName == openSSLName && row.offered(library)) {
            direct_ = &row;
            return;
        }
    }
    if (library.evp.complete()) {
        // fetch hands over a reference that the destructor releases. It returns null for an
        // algorithm no provider offers, and an incomplete EVP set leaves digest_ null too, so the
        // one test below covers both.
        digest_ = library.evp.fetch(nullptr, openSSLName, nullptr);
    }
    if (digest_ == nullptr) {
        ErrorArguments arguments;
        arguments.name = openSSLName;
        throw ServiceError(ErrorCode::digestUnavailable, std::move(arguments));
    }
}

OpenSSLDigestType::~OpenSSLDigestType() {
    // Null for a direct type. A non-null digest_ came from fetch, which ran only with a complete
    // EVP set, so free is present.
    if (digest_ != nullptr) {
        library_.evp.free(digest_);
    }
}

std::unique_ptr<DigestEngine> OpenSSLDigestType::makeEngine() const {
    // A constructor that did not throw has set exactly one of direct_ and digest_.
    if (direct_ != nullptr) {
        return direct_->makeEngine(library_);
    }
    return std::make_unique<EVPDigestEngine>(library_, digest_);
}

}  // namespace orlinde
