/*
 * Builds the Proxy-Authorization values that answer a proxy's 407, and keeps the proxy record they
 * draw on. proxyAuthenticate moves each connection through conn->auth_step. Step 0 picks a scheme
 * from the Proxy-Authenticate offers and sends either Basic credentials or the fixed NTLM
 * negotiate message. Step 1 answers an NTLM challenge with an authenticate message, and a 407 at
 * step 2 ends the exchange. The authenticate message is hashed with MD4 and encrypted with DES
 * through a private OpenSSL library context, laid out in little-endian fields, and Base64-encoded
 * into the caller's pool.
 */
#include "transport/http_auth.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "support/base64.h"
#include "support/gwlog.h"
#include "support/mempool.h"
#include "transport/http_connection.h"
#include "transport/http_requester.h"

const char kNTLMNegotiate[] = "NTLM TlRMTVNTUAABAAAAB4IAoAAAAAAAAAAAAAAAAAAAAAA=";

namespace {

constexpr const char* kModule = "http_auth";
// Written little-endian at byte 60 of every authenticate message, so those four bytes read 05 82
// 80 A0.
constexpr uint32_t kAuthenticateFlags = 0xA0808205;
// Size of the stack buffer a challenge decodes into. ParseChallenge rejects any challenge whose
// Base64 could decode to more, and reads at most four times this many characters of the header
// value.
constexpr int kMaxChallenge = 1024;
// The signature, type, six security buffers and flags end at byte 64, where the domain text
// starts.
constexpr int kHeaderSize = 64;
// Three DES blocks of 8 bytes; the same 24 bytes fill both response fields of the authenticate
// message.
constexpr int kResponseSize = 24;
// Sent widened by Utf16le, so the workstation field is always 16 bytes.
const char kWorkstation[] = "QUENARIS";

// MD4 and single DES live in OpenSSL 3's legacy provider, which the stock
// configuration does not load. A library context of our own gets it (and the
// default provider) without touching the process-wide configuration. It is
// set up once and kept until exit.
struct LegacyCrypto {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_MD* md4 = nullptr;
  EVP_CIPHER* des = nullptr;

  // Any failure stops before the fetches, which leaves md4 and des null so that ready() is false.
  LegacyCrypto() {
    ctx = OSSL_LIB_CTX_new();
    if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default")) return;
    md4 = EVP_MD_fetch(ctx, "MD4", nullptr);
    des = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
  }
  bool ready() const { return md4 && des; }
};

// The record is built once, on the first call, and is never freed; C++ static initialization makes
// that single build hold across threads. A failed setup is not retried: every later call logs
// again and returns null, so ntlmResponse and create_ntlm_credentials fail.
const LegacyCrypto* Legacy() {
  static const LegacyCrypto* legacy = new LegacyCrypto;
  if (legacy->ready()) return legacy;
  GW_LOG(GWLOG_ERROR, kModule, "NTLM unavailable: OpenSSL's legacy provider (MD4, DES) not loaded");
  return nullptr;
}

// Widens each byte with a zero byte, as the NTLM messages want their texts.
std::string Utf16le(const char* text) {
  std::string wide;
  for (const char* c = text; *c; ++c) {
    wide += *c;
    wide += '\0';
  }
  return wide;
}

// One-shot digest; out holds the 16-byte hash only when true is returned.
bool Md4(const LegacyCrypto& crypto, const std::string& bytes, uint8_t out[16]) {
  return EVP_Digest(bytes.data(), bytes.size(), out, nullptr, crypto.md4, nullptr) == 1;
}

// Spreads 56 key bits into the high seven bits of each of 8 bytes.
void SpreadDesKey(const uint8_t key7[7], uint8_t key8[8]) {
  // Packs the 7 bytes big-endian into the low 56 bits, then takes them 7 bits at a time from the
  // top. With every key byte 0xff, each group is 0x7f and each output byte is 0xfe; the low bit of
  // each output byte is always zero.
  uint64_t bits = 0;
  for (int i = 0; i < 7; ++i) bits = bits << 8 | key7[i];
  for (int i = 0; i < 8; ++i) key8[i] = static_cast<uint8_t>(((bits >> (49 - 7 * i)) & 0x7f) << 1);
}

bool DesEncrypt(const LegacyCrypto& crypto, const uint8_t key7[7], const uint8_t in[8],
                uint8_t out[8]) {
  uint8_t key[8];
  SpreadDesKey(key7, key);
  // Padding is off, so one 8-byte input gives exactly one 8-byte block from EncryptUpdate alone,
  // and len must come back as 8. The context is freed on every path.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = ctx && EVP_EncryptInit_ex2(ctx, crypto.des, key, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_EncryptUpdate(ctx, out, &len, in, 8) == 1 && len == 8;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

// Stores the low 16 bits little-endian at msg[at] and msg[at+1]; msg must already be long enough
// for both bytes.
void PutLE16(std::string* msg, int at, uint32_t value) {
  (*msg)[at] = static_cast<char>(value & 0xff);
  (*msg)[at + 1] = static_cast<char>(value >> 8 & 0xff);
}

void PutLE32(std::string* msg, int at, uint32_t value) {
  PutLE16(msg, at, value & 0xffff);
  PutLE16(msg, at + 2, value >> 16);
}

// Reads count bytes little-endian, where count must be 1 to 4. For the bytes 20 00 00 00 with
// count 4, the result is 32.
uint32_t GetLE(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// A security buffer: length, the same as maximum length, and offset.
void PutField(std::string* msg, int at, size_t length, size_t offset) {
  // Lengths above 0xffff would be cut to 16 bits; create_ntlm_credentials refuses such texts
  // before they get here.
  PutLE16(msg, at, static_cast<uint32_t>(length));
  PutLE16(msg, at + 2, static_cast<uint32_t>(length));
  PutLE32(msg, at + 4, static_cast<uint32_t>(offset));
}

// The parts of a challenge message that the answer needs.
struct Challenge {
  // Copied from bytes 24 to 31 of the decoded challenge message.
  uint8_t serverChallenge[8];
  // Raw bytes as the challenge carries them; they are used unchanged as the domain when none is
  // configured.
  std::string targetName;
};

// Decodes "NTLM <Base64>" and takes the server challenge and target name.
// False for a value that is short, not Base64, or whose target name lies
// past the decoded bytes.
bool ParseChallenge(const char* value, Challenge* out) {
  // The first five characters are skipped without being checked. capacity is the most bytes the
  // Base64 part can decode to: 49 characters, 44 of them Base64, give (49 - 2) / 4 = 11 groups, or
  // 33 bytes. "NTLM " alone gives capacity 0 and is rejected.
  int length = static_cast<int>(strnlen(value, 4 * kMaxChallenge));
  const int capacity = 3 * ((length - 2) / 4);
  if (length < 5 || capacity < 1 || capacity > kMaxChallenge) return false;
  uint8_t decoded[kMaxChallenge];
  int got = 0;
  if (GWUtilDecode64ToBuffer(value + 5, length - 5, decoded, capacity, &got) != 0) return false;
  // Below 32 bytes, the fields read next (name length at 12, offset at 16, challenge at 24 to 31)
  // would lie past the decoded data.
  if (got < 32) return false;
  uint32_t nameLength = GetLE(decoded + 12, 2);
  uint32_t nameOffset = GetLE(decoded + 16, 4);
  // Summed in 64 bits so that an offset near 2^32 plus a length cannot wrap and pass. A
  // zero-length name may start exactly at the end.
  if (uint64_t{nameOffset} + nameLength > static_cast<uint64_t>(got)) return false;
  memcpy(out->serverChallenge, decoded + 24, 8);
  out->targetName.assign(reinterpret_cast<const char*>(decoded) + nameOffset, nameLength);
  return true;
}

// The authenticate message with the response in both response fields.
std::string AuthenticateMessage(const std::string& domain, const std::string& user,
                                const uint8_t response[kResponseSize]) {
  // After the 64-byte header come the domain, user and workstation, then two copies of the
  // response, then an empty session key. With a 2-byte domain and a 2-byte user, names = 64 + 2 +
  // 2 + 16 = 84. The second response then starts at 108, and the session key offset is 132, the
  // total size.
  const std::string workstation = Utf16le(kWorkstation);
  const size_t names = kHeaderSize + domain.size() + user.size() + workstation.size();
  std::string msg(kHeaderSize, '\0');
  memcpy(&msg[0], "NTLMSSP", 8);
  // Message type 3 at byte 8, right after the 8-byte signature with its terminating zero.
  PutLE32(&msg, 8, 3);
  PutField(&msg, 12, kResponseSize, names);
  PutField(&msg, 20, kResponseSize, names + kResponseSize);
  PutField(&msg, 28, domain.size(), kHeaderSize);
  PutField(&msg, 36, user.size(), kHeaderSize + domain.size());
  PutField(&msg, 44, workstation.size(), kHeaderSize + domain.size() + user.size());
  PutField(&msg, 52, 0, names + 2 * kResponseSize);
  PutLE32(&msg, 60, kAuthenticateFlags);
  msg += domain + user + workstation;
  msg.append(reinterpret_cast<const char*>(response), kResponseSize);
  msg.append(reinterpret_cast<const char*>(response), kResponseSize);
  return msg;
}

// `scheme`, a blank and the Base64 of `bytes`, in `pool`; null when the pool
// gives no memory.
char* SchemeValue(const char* scheme, const std::string& bytes, GWUtilMemPool* pool) {
  // prefix counts the scheme and one blank, and the Base64 needs 4 characters per started 3 bytes
  // plus a terminator. For "Basic" with the 10 bytes "u:Password": 6 + 16 + 1 = 23. Sizes past
  // INT32_MAX are refused because the pool and the encoder take int.
  const int prefix = static_cast<int>(strlen(scheme)) + 1;
  const int64_t size = prefix + 4 * ((static_cast<int64_t>(bytes.size()) + 2) / 3) + 1;
  if (size > INT32_MAX) return nullptr;
  auto* value = static_cast<char*>(pool->allocate(static_cast<int>(size)));
  if (!value) return nullptr;
  memcpy(value, scheme, prefix - 1);
  value[prefix - 1] = ' ';
  // The encoder gets the space after the prefix, terminator included. On an encoder error the
  // allocation stays in the pool and null is returned.
  if (GWUtilEncode64ToBuffer(bytes.data(), static_cast<int>(bytes.size()), value + prefix,
                             static_cast<int>(size) - prefix) != 0) {
    return nullptr;
  }
  return value;
}

// Null and "" count alike in every record accessor below.
bool IsEmpty(const char* text) { return !text || !*text; }

// Step 0: picks the scheme from up to three offers, NTLM over Basic.
bool StartExchange(GWHTTPConnection* conn, GWUtilMemPool* pool) {
  // Only the first three Proxy-Authenticate headers are looked at. Matching is a case-insensitive
  // prefix test, so "ntlm" and "BASIC realm=..." both count.
  GWHTTPRequester* requester = conn->tunnelRequester;
  const char* offers[3];
  int count = requester->get_headers("Proxy-Authenticate", offers, 3);
  conn->auth_scheme = GWAUTH_SCHEME_NONE;
  // NTLM replaces any earlier choice, while Basic is taken only while nothing is chosen, so NTLM
  // wins whatever the order.
  for (int i = 0; i < count; ++i) {
    if (strncasecmp(offers[i], "NTLM", 4) == 0) {
      conn->auth_scheme = GWAUTH_SCHEME_NTLM;
      GW_LOG(GWLOG_PARA, kModule, "Starting NTLM authentication");
    } else if (strncasecmp(offers[i], "Basic", 5) == 0 && conn->auth_scheme == GWAUTH_SCHEME_NONE) {
      conn->auth_scheme = GWAUTH_SCHEME_BASIC;
      GW_LOG(GWLOG_PARA, kModule, "Starting Basic authentication");
    }
  }
  if (conn->auth_scheme == GWAUTH_SCHEME_NONE) return false;
  const GWProxyInfo* proxy = conn->m_proxy;
  const char* value = conn->auth_scheme == GWAUTH_SCHEME_NTLM
                          ? kNTLMNegotiate
                          : basicCredentials(proxy->user, GWProxyInfoPassword(proxy), pool);
  // A null Basic value leaves the header unset, yet the step still advances and true is returned,
  // so the request is repeated.
  if (value) requester->set_header("Proxy-Authorization", value);
  conn->auth_step = 1;
  return true;
}

// Step 1: a second 407 refuses Basic credentials, or carries the NTLM
// challenge to answer.
bool ContinueExchange(GWHTTPConnection* conn, GWUtilMemPool* pool) {
  // A Basic exchange has already sent its credentials by step 1, so a second 407 means they were
  // refused.
  if (conn->auth_scheme == GWAUTH_SCHEME_BASIC) {
    GW_LOG(GWLOG_WARN, kModule, "Authentication failed");
    return false;
  }
  // Set before the challenge is read, so the next 407 is refused by proxyAuthenticate even when no
  // authenticate message could be built.
  conn->auth_step = 2;
  if (conn->auth_scheme != GWAUTH_SCHEME_NTLM) return true;
  GW_LOG(GWLOG_PARA, kModule, "Step 2 of NTLM authentication");
  GWHTTPRequester* requester = conn->tunnelRequester;
  const GWProxyInfo* proxy = conn->m_proxy;
  const char* challenge = requester->get_header("Proxy-Authenticate");
  const char* domain = GWProxyInfoDomain(proxy);
  GW_LOG(GWLOG_INFO, kModule, "user: %s, domain: %s", proxy->user, domain ? domain : "");
  // With no challenge header, or a null value from create_ntlm_credentials, the earlier header
  // stays and the request is still repeated.
  if (!challenge) return true;
  const char* value = create_ntlm_credentials(challenge, proxy->user, GWProxyInfoPassword(proxy),
                                              domain, pool);
  if (value) requester->set_header("Proxy-Authorization", value);
  return true;
}

// Takes the NTLM domain out of a "DOMAIN\\name" user, unless a domain is
// given that the user does not start with; logs the cases it leaves alone.
void SplitUser(std::string* name, std::string* domain) {
  if (name->empty()) {
    if (!domain->empty()) {
      GW_LOG(GWLOG_WARN, kModule, "no user name but domain defined: %s", domain->c_str());
    }
    return;
  }
  const size_t slash = name->find('\\');
  if (slash == std::string::npos) return;
  // A given domain keeps the user as typed unless the user starts with it. "CO" with "CORP\\jdoe"
  // counts as a match, so the domain becomes "CORP".
  if (!domain->empty() && name->compare(0, domain->size(), *domain) != 0) {
    GW_LOG(GWLOG_WARN, kModule, "\\ in user name: %s, domain: %s", name->c_str(),
           domain->c_str());
    return;
  }
  *domain = name->substr(0, slash);
  // Splits at the first backslash: "A\\B\\C" gives domain "A" and user "B\\C", and "\\jdoe" gives
  // an empty domain.
  name->erase(0, slash + 1);
}

}  // namespace

bool ntlmResponse(const char* password, const uint8_t serverChallenge[8], uint8_t response[24],
                  uint8_t ntHash[16]) {
  const LegacyCrypto* crypto = Legacy();
  if (!crypto) return false;
  // Zero-filled to 21 bytes so the hash plus five zero bytes yields three 7-byte DES keys at
  // offsets 0, 7 and 14. The third key is hash bytes 14 and 15 followed by zeros.
  uint8_t keys[21] = {};
  if (!Md4(*crypto, Utf16le(password), keys)) return false;
  // Copied before the DES steps, so ntHash is written even if an encryption then fails.
  if (ntHash) memcpy(ntHash, keys, 16);
  for (int i = 0; i < 3; ++i) {
    if (!DesEncrypt(*crypto, keys + 7 * i, serverChallenge, response + 8 * i)) return false;
  }
  return true;
}

char* basicCredentials(const char* user, const char* password, GWUtilMemPool* pool) {
  // Both texts must be non-null; "user:password" is built in full before encoding.
  return SchemeValue("Basic", std::string(user) + ":" + password, pool);
}

char* create_ntlm_credentials(const char* challenge, const char* user, const char* password,
                              const char* domain, GWUtilMemPool* pool) {
  Challenge parsed;
  if (!ParseChallenge(challenge, &parsed)) return nullptr;
  // A configured domain is widened; otherwise the target name bytes are used exactly as the
  // challenge sent them.
  const std::string domainBytes = IsEmpty(domain) ? parsed.targetName : Utf16le(domain);
  const std::string userBytes = Utf16le(user);
  // Each text must fit a 16-bit security buffer length.
  if (domainBytes.size() > 0xffff || userBytes.size() > 0xffff) return nullptr;
  uint8_t response[kResponseSize];
  if (!ntlmResponse(password, parsed.serverChallenge, response)) return nullptr;
  return SchemeValue("NTLM", AuthenticateMessage(domainBytes, userBytes, response), pool);
}

bool proxyAuthenticate(GWHTTPConnection* conn, GWUtilMemPool* pool) {
  const GWProxyInfo* proxy = conn->m_proxy;
  // Checked on every call: each step needs a record with a non-empty user and password.
  // GWProxyInfoUser logs the user each time.
  if (!proxy || !GWProxyInfoUser(proxy) || !GWProxyInfoPassword(proxy)) return false;
  // Step 2 is only reached once an NTLM authenticate message went out, so a 407 here means it was
  // refused.
  if (conn->auth_step == 2) {
    GW_LOG(GWLOG_WARN, kModule, "Authentication failed");
    return false;
  }
  if (conn->auth_step == 0) return StartExchange(conn, pool);
  return ContinueExchange(conn, pool);
}

GWProxyInfo* GWProxyInfoCreate(const struct sockaddr* address, socklen_t length, const char* user,
                               const char* password, const char* domain) {
  auto* info = new GWProxyInfo{};
  // Any length outside 1 to the field's size leaves the address zero, which the connection reads
  // as no proxy address.
  if (length >= 1 && length <= sizeof info->address) memcpy(&info->address, address, length);
  std::string name = user ? user : "";
  std::string realm = domain ? domain : "";
  SplitUser(&name, &realm);
  // A null user stays null. A user left empty by the split is stored as "" and reads as absent.
  // The domain is always stored, as "" when none applies.
  info->user = user ? strdup(name.c_str()) : nullptr;
  info->password = password ? strdup(password) : nullptr;
  info->domain = strdup(realm.c_str());
  return info;
}

void GWProxyInfoDestroy(GWProxyInfo* info) {
  if (!info) return;
  free(info->user);
  // The password bytes are zeroed before the memory goes back to the allocator.
  if (info->password) explicit_bzero(info->password, strlen(info->password));
  free(info->password);
  free(info->domain);
  delete info;
}

const char* GWProxyInfoUser(const GWProxyInfo* info) {
  // Logs the user at every read; the password has no such line.
  if (IsEmpty(info->user)) {
    GW_LOG(GWLOG_INFO, kModule, "no user name");
    return nullptr;
  }
  GW_LOG(GWLOG_INFO, kModule, "user name:%s.", info->user);
  return info->user;
}

const char* GWProxyInfoPassword(const GWProxyInfo* info) {
  return IsEmpty(info->password) ? nullptr : info->password;
}

const char* GWProxyInfoDomain(const GWProxyInfo* info) {
  return IsEmpty(info->domain) ? nullptr : info->domain;
}
