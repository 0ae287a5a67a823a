/*
 * Turns connection error numbers into shown text. Cause looks up a number's description and wraps
 * it as "words (error code N)", or gives the bare code when there are no words. CloudCause sends
 * Internet error numbers to Cause, gives its own words for a few cloud service codes, and words
 * the rest by their sign. The unused kDescribed array exists only so the translation tools find
 * the texts Describe returns, in the "InternetError" context that Words translates with.
 */
#include "desktop/ConnectionFailure.h"

#include <QCoreApplication>

#include "cloud/InternetError.h"

namespace stowline {
namespace {

// The texts InternetError::Describe gives, for the translation tools.
[[maybe_unused]] constexpr const char* kDescribed[] = {
    QT_TRANSLATE_NOOP("InternetError", "The server did not answer in time"),
    QT_TRANSLATE_NOOP("InternetError", "An internal error occurred"),
    QT_TRANSLATE_NOOP("InternetError", "The server name could not be resolved"),
    QT_TRANSLATE_NOOP("InternetError", "Wrong user name or password"),
    QT_TRANSLATE_NOOP("InternetError", "The connection to the server could not be made"),
    QT_TRANSLATE_NOOP("InternetError", "The connection to the server was broken"),
    QT_TRANSLATE_NOOP("InternetError", "The connection was reset by the server"),
    QT_TRANSLATE_NOOP("InternetError", "The server's answer could not be understood"),
    QT_TRANSLATE_NOOP("InternetError", "The secure connection could not be set up"),
};

// The description and the pattern are translated apart, e.g. "The server name could not be
// resolved" with 12007 gives "The server name could not be resolved (error code 12007)".
QString Words(const char* text, int code) {
  return QCoreApplication::translate("ConnectionFailure", "%1 (error code %2)")
      .arg(QCoreApplication::translate("InternetError", text))
      .arg(code);
}

}  // namespace

QString ConnectionFailure::Cause(int number) {
  const char* text = InternetError::Describe(number);
  // Null or empty words from Describe give just the number, e.g. "Error code 12345".
  if (text == nullptr || *text == '\0')
    return QCoreApplication::translate("ConnectionFailure", "Error code %1").arg(number);
  return Words(text, number);
}

QString ConnectionFailure::CloudCause(int code) {
  // 12000 to 12999 are Internet error numbers, e.g. 12002 goes to Cause; 13000 does not.
  if (code >= 12000 && code < 13000) return Cause(code);
  switch (code) {
    case -9:  // the service knows no account with this name and password
      // QT_TRANSLATE_NOOP hands the English text on unchanged; Words translates it.
      return Words(QT_TRANSLATE_NOOP("InternetError", "Wrong user name or password"), code);
    case -3:
    case -4:
      return Words(QT_TRANSLATE_NOOP("InternetError", "The cloud service is busy; try again later"),
                   code);
    case -17:
      return Words(QT_TRANSLATE_NOOP("InternetError", "The cloud account is over its quota"), code);
    default:
      break;
  }
  // Other negative codes, e.g. -1, mean a refusal; zero and positive codes outside the Internet
  // range, e.g. 404, mean an unusable answer.
  if (code < 0)
    return Words(QT_TRANSLATE_NOOP("InternetError", "The cloud service refused the request"), code);
  return Words(QT_TRANSLATE_NOOP("InternetError", "The cloud service's answer could not be used"),
               code);
}

}  // namespace stowline
