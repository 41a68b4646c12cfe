// Engine lifetime, engine strings, version and the private certificate authority.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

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

// A view made ahead, hidden, whose web process (started with the extension
// loaded) is running by the time the next view is asked for: that view is this
// one, handed over as it is, so its first page does not wait for a process to
// start. The process is started by a script run in the view's empty initial
// document: no load, so the view reports no load events and keeps no history
// of its own. The bridge channel the extension sends for the view's page is kept
// for the view's taker. Made at wkeInitialize and again once no view has been
// left for a second (not at once: a client tearing down, or closing one window
// to open the next, would start a process for nothing). Kept only while no view
// exists.
struct Spare {
  WebKitWebView* view = nullptr;
  gulong messageHandler = 0;
  int channelFd = -1;
};
Spare g_spare;
guint g_spareTimer = 0;
constexpr guint kSpareDelayMs = 1000;
bool g_spareWanted = false;  // between wkeInitialize and wkeFinalize

void CancelSpareTimer() {
  if (g_spareTimer) {
    g_source_remove(g_spareTimer);
    g_spareTimer = 0;
  }
}

gboolean KeepSpareChannel(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "wke-channel") != 0)
    return FALSE;
  GUnixFDList* list = webkit_user_message_get_fd_list(message);
  if (list && g_unix_fd_list_get_length(list) == 1) {
    if (g_spare.channelFd >= 0)
      close(g_spare.channelFd);
    g_spare.channelFd = g_unix_fd_list_get(list, 0, nullptr);
  }
  return TRUE;
}

void StartSpareProcess() {
  if (g_spare.view || !g_context || !g_spareWanted)
    return;
  g_spare.view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(g_context)));
  g_spare.messageHandler = g_signal_connect(g_spare.view, "user-message-received",
                                            G_CALLBACK(KeepSpareChannel), nullptr);
  webkit_web_view_evaluate_javascript(g_spare.view, "0", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// The spare as it stands; the engine keeps none afterwards.
Spare TakeSpare() {
  Spare spare = std::exchange(g_spare, Spare{});
  if (spare.view)
    g_signal_handler_disconnect(spare.view, spare.messageHandler);
  return spare;
}

void DropSpareProcess() {
  CancelSpareTimer();
  Spare spare = TakeSpare();
  if (spare.channelFd >= 0)
    close(spare.channelFd);
  if (spare.view)
    g_object_unref(spare.view);
}

gboolean StartSpareOnTimer(gpointer) {
  g_spareTimer = 0;
  StartSpareProcess();
  return G_SOURCE_REMOVE;
}

}  // namespace

WebKitWebContext* Context() {
  return g_context;
}

WebKitWebView* NewWebView(int* channelFd) {
  CancelSpareTimer();
  Spare spare = TakeSpare();
  *channelFd = spare.channelFd;
  if (!spare.view)
    return WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(g_context));
  // Handed over as a new view is: with a floating reference, which the window it
  // is put in takes. A channel still on its way reaches the taker's own handler.
  g_object_force_floating(G_OBJECT(spare.view));
  return spare.view;
}

void WantSpareProcess(bool wanted) {
  g_spareWanted = wanted;
  if (wanted)
    StartSpareProcess();
  else
    DropSpareProcess();
}

void StartSpareProcessLater() {
  if (!g_spare.view && !g_spareTimer && g_context && g_spareWanted)
    g_spareTimer = g_timeout_add(kSpareDelayMs, StartSpareOnTimer, nullptr);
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
  if (wke::EnsureInitialized())
    wke::WantSpareProcess(true);
}
void wkeInitializeEx(const wkeSettings*) {
  wkeInitialize();
}
void wkeConfigure(const wkeSettings*) {}  // all-zero block: the defaults stay

void wkeFinalize(void) {
  wke::WantSpareProcess(false);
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
