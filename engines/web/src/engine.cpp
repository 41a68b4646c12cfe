// Engine lifetime, engine strings, version and the private certificate authority.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "engines/web/src/internal.h"

namespace wke {
namespace {

WebKitWebContext* g_context = nullptr;
GTlsDatabase* g_trusted = nullptr;
std::set<std::string>
    g_trustedHosts;  // lower case; the only hosts the private authority may vouch for

std::string LowerAscii(std::string text) {
  for (char& c : text)
    c = g_ascii_tolower(c);
  return text;
}

// "127.0.0.1 localhost", "https://store.example:8443": host names or base addresses,
// separated by blanks or commas.
std::set<std::string> ParseHosts(const char* list) {
  std::set<std::string> hosts;
  gchar** items = g_strsplit_set(list ? list : "", " \t\r\n,", -1);
  for (gchar** item = items; *item; ++item) {
    if (!**item)
      continue;
    std::string host;
    if (std::strstr(*item, "://")) {
      if (GUri* uri = g_uri_parse(*item, G_URI_FLAGS_NONE, nullptr)) {
        host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        g_uri_unref(uri);
      }
    } else {
      host = *item;
    }
    if (!host.empty())
      hosts.insert(LowerAscii(host));
  }
  g_strfreev(items);
  return hosts;
}
std::string g_version;

std::string ModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&wkeInitialize), &info) || !info.dli_fname)
    return {};
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path(info.dli_fname).parent_path().string()
            : path.parent_path().string();
}

// The extension sits in its own folder: WebKit loads every module it finds there.
void OnInitializeExtensions(WebKitWebContext* context, gpointer) {
  std::string folder = ModuleFolder() + "/extensions";
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

}  // namespace

WebKitWebContext* Context() {
  return g_context;
}

bool EnsureInitialized() {
  if (g_context)
    return true;
  if (!gdk_display_get_default() && !gtk_init_check(nullptr, nullptr))
    return false;
  // Views composite in software and hand their frames over as images (see NewView):
  // the renderer that shares GPU buffers with the UI process is never used, and
  // setting it up loads the GL driver stack into each process (tens of MB).
  // Read by WebKit here and by the processes it starts, which inherit it.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_context = webkit_web_context_get_default();
  g_signal_connect(g_context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions),
                   nullptr);
  return true;
}

// Converts whole texts: a NUL character is a character like any other.
std::u16string ToWide(const std::string& utf8) {
  std::u16string out;
  size_t start = 0;
  for (;;) {
    size_t end = utf8.find('\0', start);
    const size_t length = (end == std::string::npos ? utf8.size() : end) - start;
    const char* piece = utf8.data() + start;
    glong n = 0;
    gunichar2* w = g_utf8_to_utf16(piece, static_cast<glong>(length), nullptr, &n, nullptr);
    if (!w) {
      // Invalid input: keep what converts, replacing the rest.
      gchar* valid = g_utf8_make_valid(piece, static_cast<gssize>(length));
      w = g_utf8_to_utf16(valid, -1, nullptr, &n, nullptr);
      g_free(valid);
    }
    out.append(reinterpret_cast<const char16_t*>(w), static_cast<size_t>(w ? n : 0));
    g_free(w);
    if (end == std::string::npos)
      return out;
    out.push_back(u'\0');
    start = end + 1;
  }
}

std::string ToUtf8(const char16_t* wide, size_t length) {
  if (!wide)
    return {};
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    char buf[6];
    int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string ToUtf8(const char16_t* wide) {
  if (!wide)
    return {};
  size_t n = 0;
  while (wide[n])
    ++n;
  return ToUtf8(wide, n);
}

std::string VersionString() {
  if (g_version.empty()) {
    g_version = "WebKitGTK/" + std::to_string(webkit_get_major_version()) + "." +
                std::to_string(webkit_get_minor_version()) + "." +
                std::to_string(webkit_get_micro_version());
  }
  return g_version;
}

bool TrustCertificateFile(const char* file, const char* hosts) {
  g_trustedHosts = ParseHosts(hosts);
  GError* error = nullptr;
  GTlsDatabase* db = g_tls_file_database_new(file, &error);
  if (!db) {
    g_clear_error(&error);
    return false;
  }
  if (g_trusted)
    g_object_unref(g_trusted);
  g_trusted = db;
  return true;
}

// The presented chain must lead to the trusted authority and name the host;
// only then is that one certificate accepted for that one host.
bool VerifyAgainstTrusted(GTlsCertificate* certificate, const char* uri) {
  if (!g_trusted || !certificate || !uri || !g_context)
    return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed)
    return false;
  bool ok = false;
  const char* host = g_uri_get_host(parsed);
  if (host && g_strcmp0(g_uri_get_scheme(parsed), "https") == 0 &&
      g_trustedHosts.count(LowerAscii(host))) {
    int port = g_uri_get_port(parsed);
    GSocketConnectable* identity =
        g_network_address_new(host, static_cast<guint16>(port > 0 ? port : 443));
    GTlsCertificateFlags flags = g_tls_database_verify_chain(
        g_trusted, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    if (flags == 0) {
      webkit_web_context_allow_tls_certificate_for_host(g_context, certificate, host);
      ok = true;
    }
  }
  g_uri_unref(parsed);
  return ok;
}

void BusyScope::Release() {
  wkeWebView view = view_;
  view_ = nullptr;
  if (view && --view->busy == 0 && view->destroyed)
    FreeView(view);
}

}  // namespace wke

const char16_t* wkeStringImpl::Wide() {
  if (!wideValid) {
    wide = wke::ToWide(utf8);
    wideValid = true;
  }
  return wide.c_str();
}

extern "C" {

void wkeInitialize(void) {
  wke::EnsureInitialized();
}
void wkeInitializeEx(const wkeSettings*) {
  wkeInitialize();
}
void wkeConfigure(const wkeSettings*) {}  // all-zero block: the defaults stay

void wkeFinalize(void) {
  wke::DestroyAllViews();
}

void wkeUpdate(void) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

unsigned wkeGetVersion(void) {
  return (webkit_get_major_version() << 16) | (webkit_get_minor_version() << 8) |
         webkit_get_micro_version();
}

const char* wkeGetVersionString(void) {
  static std::string version;
  version = wke::VersionString();
  return version.c_str();
}

void wkeSetFileSystem(wkeFileOpen, wkeFileClose, wkeFileSize, wkeFileRead, wkeFileSeek) {}

const char* wkeGetString(const wkeString string) {
  return string ? string->utf8.c_str() : "";
}
const wkeWChar* wkeGetStringW(const wkeString string) {
  return string ? string->Wide() : u"";
}

void wkeSetString(wkeString string, const char* text, size_t length) {
  if (string)
    string->Set(text ? std::string(text, length) : std::string());
}

void wkeSetStringW(wkeString string, const wkeWChar* text, size_t length) {
  if (string)
    string->Set(wke::ToUtf8(text, text ? length : 0));
}

wkeBool wkeSetTrustedCertificateFile(const char* file, const char* hosts) {
  return file && *file && wke::TrustCertificateFile(file, hosts) ? 1 : 0;
}

}  // extern "C"
