#include "desktop/CUpdateCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QUrl>
#include <QtEndian>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "cloud/CurlHandles.h"
#include "config/AppSettings.h"
#include "desktop/CUpdateDialog.h"
#include "desktop/Commands.h"
#include "desktop/FrameEvent.h"
#include "desktop/Prompts.h"
#include "platform/KernelVersion.h"

namespace stowline {

namespace {

constexpr char kLastCheckKey[] = "LastUpdateCheck";
// A server that accepts the connection and then says nothing is given up on;
// the program's exit waits only kExitWait for the check anyway.
constexpr long kTimeoutSeconds = 60;

QSettings UserSettings() { return QSettings(QStringLiteral("Quenwick"), QStringLiteral("Stowline")); }

struct Sink {
  std::string data;
  bool tooLong = false;
};

size_t Collect(char* bytes, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->data.size() + n >= CUpdateCheck::kBufferSize) {
    sink->tooLong = true;
    return 0;  // ends the transfer
  }
  sink->data.append(bytes, n);
  return n;
}

// The answer at `url` when it has at least one byte and fewer than
// kBufferSize; nothing on any failure (no connection, an HTTP error, a
// longer answer).
std::optional<std::string> Fetch(const std::string& url) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlEasyPtr curl(curl_easy_init());
  CurlSlistPtr headers;
  if (!curl || !AppendHeader(headers, "Accept: text/*") ||
      !AppendHeader(headers, "User-Agent: BackupUpdateChecker"))
    return std::nullopt;
  Sink sink;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
  if (curl_easy_perform(c) != CURLE_OK || sink.tooLong) return std::nullopt;
  // The answer is text: it ends at its first NUL.
  sink.data.resize(std::strlen(sink.data.c_str()));
  if (sink.data.empty()) return std::nullopt;
  return std::move(sink.data);
}

bool StartsWithUpdate(const QString& text) {
  static constexpr char kWord[] = "UPDATE";
  if (text.size() < 6) return false;
  for (int i = 0; i < 6; ++i) {
    char16_t c = text[i].unicode();
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != static_cast<char16_t>(kWord[i])) return false;
  }
  return true;
}

}  // namespace

// What the worker and the application thread share. The worker writes the
// answer before it posts; the application thread reads it after the event
// arrived. `receiver` is cleared when the check object goes away.
struct CUpdateCheck::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  QObject* receiver = nullptr;
  QString answer;
};

CUpdateCheck::CUpdateCheck(std::string appFolder, QWidget* window)
    : appFolder_(std::move(appFolder)), window_(window), shared_(std::make_shared<Shared>()) {}

CUpdateCheck::~CUpdateCheck() {
  if (!worker_.joinable()) return;
  const bool ended = Wait(kExitWait);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = nullptr;
  }
  // A worker stuck in the network keeps its own share of the state.
  if (ended) worker_.join();
  else worker_.detach();
}

bool CUpdateCheck::Start() { return Start(QDateTime::currentSecsSinceEpoch()); }

bool CUpdateCheck::Start(int64_t now) {
  if (worker_.joinable()) return false;
  const std::string address = AppSettings(appFolder_).UpdateCheckUrl();
  if (!IsWebAddress(address)) return false;
  const int64_t last = LastCheck();
  if (!IsDue(last, now)) return false;
  // Stored before the answer: a failed check waits ten days like any other.
  StoreLastCheck(now);
  const KernelVersion os = KernelVersion::Running();
  const std::string url = address + Query(last, os.major, os.minor).toStdString();
  shared_->receiver = this;
  worker_ = std::thread([shared = shared_, url] {
    std::optional<std::string> answer = Fetch(url);
    std::lock_guard lock(shared->mutex);
    if (answer) {
      shared->answer = QString::fromUtf8(*answer);
      if (shared->receiver)
        QCoreApplication::postEvent(shared->receiver, new FrameEvent(WM_UPDATE_AVAILABLE, 1));
    }
    shared->done = true;
    shared->ended.notify_all();
  });
  return true;
}

bool CUpdateCheck::Wait(std::chrono::milliseconds timeout) {
  if (!worker_.joinable()) return true;
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, timeout, [this] { return shared_->done; });
}

bool CUpdateCheck::event(QEvent* event) {
  if (event->type() == FrameEvent::EventType() &&
      static_cast<FrameEvent*>(event)->Code() == WM_UPDATE_AVAILABLE) {
    OnUpdateAvailable();
    return true;
  }
  return QObject::event(event);
}

void CUpdateCheck::OnUpdateAvailable() {
  QString answer;
  {
    std::lock_guard lock(shared_->mutex);
    answer = shared_->answer;
  }
  const std::optional<Announcement> update = ParseAnswer(answer);
  if (!update) return;
  CUpdateDialog dialog(QString::fromLatin1(kVersion), update->version, update->changes, window_);
  if (Prompts::Exec(dialog) != IDYES) return;
  const std::string download = AppSettings(appFolder_).UpdateDownloadUrl();
  // Without a download address there is nothing to install, so the program
  // stays open.
  if (!IsWebAddress(download)) return;
  Prompts::OpenUrl(QUrl(QString::fromStdString(download)));
  emit closeRequested();
}

std::optional<CUpdateCheck::Announcement> CUpdateCheck::ParseAnswer(const QString& answer) {
  if (!StartsWithUpdate(answer)) return std::nullopt;
  const qsizetype lineEnd = answer.indexOf(QLatin1Char('\n'));
  Announcement update;
  update.version = answer.left(lineEnd < 0 ? answer.size() : lineEnd).mid(7);
  // A server that ends its lines with CR LF: the CR is no part of the version.
  if (update.version.endsWith(QLatin1Char('\r'))) update.version.chop(1);
  if (lineEnd >= 0) update.changes = answer.mid(lineEnd + 1);
  return update;
}

bool CUpdateCheck::IsDue(int64_t last, int64_t now) {
  int64_t elapsed = 0;
  // Only a stored time far in the past can overflow the difference.
  if (__builtin_sub_overflow(now, last, &elapsed)) return last < now;
  return elapsed / kDaySeconds > kDaysBetweenChecks;
}

QString CUpdateCheck::Query(int64_t last, unsigned major, unsigned minor) {
  const QString lastCheck =
      QDateTime::fromSecsSinceEpoch(last).toString(QStringLiteral("yyyy-MM-dd'%20'HH:mm:ss"));
  return QStringLiteral("?version=") + QString::fromLatin1(kVersion) + QStringLiteral("&os=") +
         QString::number(major) + QLatin1Char('.') + QString::number(minor) +
         QStringLiteral("&lastcheck=") + lastCheck;
}

bool CUpdateCheck::IsWebAddress(const std::string& url) {
  const QString text = QString::fromStdString(url);
  for (const char* scheme : {"http://", "https://"}) {
    const QString prefix = QString::fromLatin1(scheme);
    if (text.size() > prefix.size() && text.startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

int64_t CUpdateCheck::LastCheck() {
  const QByteArray bytes = UserSettings().value(QString::fromLatin1(kLastCheckKey)).toByteArray();
  if (bytes.size() != 8) return 0;
  return qFromLittleEndian<qint64>(bytes.constData());
}

void CUpdateCheck::StoreLastCheck(int64_t time) {
  QByteArray bytes(8, '\0');
  qToLittleEndian<qint64>(time, bytes.data());
  QSettings settings = UserSettings();
  settings.setValue(QString::fromLatin1(kLastCheckKey), bytes);
  settings.sync();
}

}  // namespace stowline
