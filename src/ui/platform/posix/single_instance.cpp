/*
 * Keeps one copy per user on POSIX through a local socket named after the app and the user id. The
 * first copy listens. A later copy connects, sends an activate line and waits for the hang-up. Any
 * read containing "activate" emits activationRequested.
 */
#include "ui/single_instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include "ui/window_texts.h"

namespace nord5::ui {
namespace {
constexpr const char kActivate[] = "activate\n";
}

struct SingleInstance::Face {
  QLocalServer server;
};

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent),
      name_(name.isEmpty() ? DefaultName() : std::move(name)),
      face_(std::make_unique<Face>()) {
  QLocalServer& server = face_->server;
  // Drains every pending connection on each signal. Each socket hangs up after its first read and
  // deletes itself once disconnected.
  connect(&server, &QLocalServer::newConnection, this, [this, &server] {
    while (QLocalSocket* s = server.nextPendingConnection()) {
      connect(s, &QLocalSocket::readyRead, this, [this, s] {
        if (s->readAll().contains("activate")) emit activationRequested();
        s->disconnectFromServer();
      });
      connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }
  });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() {
  // For example, uid 1000 gives the app name followed by "-1000", so different users do not share
  // a name.
  return QString("%1-%2").arg(kAppName).arg(static_cast<unsigned>(getuid()));
}

bool SingleInstance::SignalRunningInstance(int timeout_ms) {
  QLocalSocket s;
  s.connectToServer(name_);
  if (!s.waitForConnected(timeout_ms)) return false;
  s.write(kActivate);
  s.waitForBytesWritten(timeout_ms);
  // Waiting for the hang-up means the listener has read the request before this returns. Each of
  // the three waits may take up to timeout_ms.
  s.waitForDisconnected(timeout_ms);
  return true;
}

bool SingleInstance::Listen() {
  QLocalServer& server = face_->server;
  // Only the same user may connect.
  server.setSocketOptions(QLocalServer::UserAccessOption);
  if (server.listen(name_)) return true;
  // One retry after removing the name, which clears a socket file left by a copy that did not
  // close its server.
  QLocalServer::removeServer(name_);
  return server.listen(name_);
}

}  // namespace nord5::ui
