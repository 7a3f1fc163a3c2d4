// One running configurator: the first process claims a name; a later one finds it claimed, asks
// the first to come to the front and exits.
//   Linux: a local socket named after the program and the user (platform/posix).
//   Windows: a named mutex; the later process broadcasts the window message registered under the
//   same name, which a hidden top-level window of the first receives (platform/win32).
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace nord5::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // DefaultName() unless a name is given (tests use their own).
  explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
  ~SingleInstance() override;
  // Linux: "VARMELINOX_NORD5_User_config-<uid>"; Windows: "VARMELINOX_NORD5_User_config".
  static QString DefaultName();
  // True when another instance holds the name and was asked to come to the front.
  bool SignalRunningInstance(int timeout_ms = 1000);
  // Starts listening as the first instance (Linux: a stale socket of a crashed run is removed).
  bool Listen();
  const QString& Name() const { return name_; }

 signals:
  void activationRequested();

 private:
  struct Face;
  QString name_;
  std::unique_ptr<Face> face_;
};

}  // namespace nord5::ui
