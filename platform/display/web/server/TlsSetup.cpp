/*
 * Loads a certificate chain and private key into a TLS context, stopping at the first step that
 * fails with a message for the user. Both files are read before the context is touched, so an
 * unreadable one leaves it unchanged, while a later failure can leave it partly set up.
 */
#include "platform/display/web/server/TlsSetup.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/diagnostics/ReadAll.h"

namespace web {
namespace {

namespace ssl = boost::asio::ssl;

// TLS 1.2 with ephemeral key exchange and AEAD only; TLS 1.3's suites are all of that kind.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// The file's text, or nothing with `error` set. A private key must be the user's own and
// closed to group and others, as ssh asks of its keys.
std::optional<std::string> ReadPem(const std::string& path, bool secret, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for
    // a regular file could turn it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    // The checks use the open descriptor, not the path, so they concern the very file that is
    // read. A key of mode 0640 leaves 0040 under the mask and is refused; 0600 leaves nothing and
    // passes.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": it is not a regular file";
    } else if (secret && info.st_uid != ::geteuid()) {
        error = path + ": it is not owned by you";
    } else if (secret && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path + ": others can read the private key (chmod go-rwx to fix)";
    } else {
        text.emplace();
        if (const int failed = diag::ReadAll(fd, *text); failed != 0) {
            error = path + ": " + std::strerror(failed);
            text.reset();
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string SetUpTls(ssl::context& context, const std::string& certFile,
                     const std::string& keyFile) {
    std::string error;
    const std::optional<std::string> cert = ReadPem(certFile, false, error);
    if (!cert)
        return error;
    const std::optional<std::string> key = ReadPem(keyFile, true, error);
    if (!key)
        return error;
    boost::system::error_code ec;
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                        ec);
    // This list governs TLS 1.2 and below; OpenSSL configures the 1.3 suites separately, so they
    // are not narrowed here.
    if (SSL_CTX_set_cipher_list(context.native_handle(), kTls12Suites) != 1)
        return "the TLS library has none of the server's cipher suites";
    context.use_certificate_chain(boost::asio::buffer(*cert), ec);
    if (ec)
        return certFile + ": no usable certificate chain (" + ec.message() + ")";
    // The certificate must already be loaded: OpenSSL then compares a key of the same type with
    // it, and a mismatch is reported against the key file.
    context.use_private_key(boost::asio::buffer(*key), ssl::context::pem, ec);
    if (ec)
        return keyFile + ": no usable private key for the certificate (" + ec.message() + ")";
    return {};
}

}  // namespace web
