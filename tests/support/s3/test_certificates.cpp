/*
 * Makes a certificate authority and a server certificate signed by it with OpenSSL, and writes
 * them out as PEM files. The constructor at the end drives the helpers: each certificate gets a
 * fresh key, and new_certificate either signs it with itself or with the issuer it is given. The
 * authority has to come first, since the server certificate copies its name and key identifier.
 * OpenSSL results go through check(), which turns a failure into an exception naming the step.
 */
#include "support/s3/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace cvn::test {
namespace {

constexpr long VALID_BEFORE_NOW_S = 60L * 60;       // tolerate a clock a little behind
constexpr long VALID_AFTER_NOW_S = 2L * 24 * 60 * 60;

struct KeyFree { void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); } };
struct CertificateFree { void operator()(X509* certificate) const { X509_free(certificate); } };
// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileClose { void operator()(std::FILE* file) const { std::fclose(file); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* step)
{
    if (!ok)
        throw std::runtime_error(std::string("cannot make the test certificates: ") + step);
}

Key new_key()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Gives the extension parser both certificates: "hash" is computed from the subject's public
    // key, and "keyid:always" is read from the issuer.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so ours is freed in either case; the result is kept so that the
    // check can throw after the free.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    check(added, "extension");
}

// A certificate for `key` named `common_name`; self-signed when there is no issuer.
Certificate new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key)
{
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509* cert = certificate.get();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert, 2) == 1, "version");

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // With the top bit clear the number also fits in 16 bytes of DER; a first byte of 0xff becomes
    // 0x7f, where otherwise a zero byte would be put in front.
    serial[0] &= 0x7f;  // positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr, "serial");
    BN_free(number);

    X509_gmtime_adj(X509_getm_notBefore(cert), -VALID_BEFORE_NOW_S);
    X509_gmtime_adj(X509_getm_notAfter(cert), VALID_AFTER_NOW_S);
    // Must come before the extensions, because the subject key identifier is a hash of this key.
    check(X509_set_pubkey(cert, key) == 1, "public key");

    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Corvane tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // A self-signed certificate is its own issuer, which is why its subject name is filled in
    // before being copied as the issuer name.
    X509* signer = issuer ? issuer : cert;
    check(X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1, "issuer");

    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        // Limits the certificate to the server side of TLS.
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        // The vendor hosts let named-connection tests pass endpoint validation
        // and still reach the loopback server through a resolve override; the
        // OAuth drives' services are reached the same way.
        add_extension(cert, signer, NID_subject_alt_name,
                      "DNS:localhost,IP:127.0.0.1,DNS:s3.us-west-004.backblazeb2.com,"
                      "DNS:corvane-test.r2.cloudflarestorage.com,DNS:s3.ap-southeast-1.amazonaws.com,"
                      "DNS:login.microsoftonline.com,DNS:graph.microsoft.com,DNS:graph-downloads.corvane.test,"
                      "DNS:accounts.google.com,DNS:oauth2.googleapis.com,DNS:www.googleapis.com,"
                      "DNS:www.dropbox.com,DNS:api.dropboxapi.com,DNS:content.dropboxapi.com");
        // Copies the authority's subject key identifier and fails if there is none, so the
        // extension added above for both kinds is needed here.
        add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers all fields set above. X509_sign returns the
    // signature's length, or 0 on failure, hence the comparison with 0.
    check(X509_sign(cert, issuer ? issuer_key : key, EVP_sha256()) > 0, "signature");
    return certificate;
}

std::unique_ptr<std::FILE, FileClose> open_for_writing(const std::string& path)
{
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    check(file != nullptr, "cannot write a file");
    return file;
}

void write_certificate(const std::string& path, X509* certificate)
{
    auto file = open_for_writing(path);
    check(PEM_write_X509(file.get(), certificate) == 1, "writing a certificate");
}

void write_key(const std::string& path, EVP_PKEY* key)
{
    auto file = open_for_writing(path);
    // No cipher and no passphrase: the key is written unencrypted, so a server can load it without
    // a prompt.
    check(PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
}

}  // namespace

// The authority's key is never written; it is freed when the constructor ends, so no further
// certificate can be signed by this authority. Files of the same names in `folder` are
// overwritten.
TestCertificates::TestCertificates(const std::string& folder)
    : ca_file_(folder + "/ca.pem")
    , certificate_file_(folder + "/server.pem")
    , key_file_(folder + "/server-key.pem")
{
    const Key ca_key = new_key();
    const Certificate ca = new_certificate(ca_key.get(), "Corvane test CA", nullptr, nullptr);
    const Key server_key = new_key();
    const Certificate server = new_certificate(server_key.get(), "localhost", ca.get(), ca_key.get());
    write_certificate(ca_file_, ca.get());
    write_certificate(certificate_file_, server.get());
    write_key(key_file_, server_key.get());
}

}  // namespace cvn::test
