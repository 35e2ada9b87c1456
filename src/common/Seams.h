#pragma once
// Replaceable services ("seams"). The program installs the real implementation at
// start; a test installs its own for the test's length (ScopedSeam) and the previous
// one comes back when the guard goes out of scope. Nothing else in the program is
// mocked: databases, files, workbooks and the service are real in tests.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <atomic>

namespace tv {

template <class Iface>
class SeamSlot {
 public:
  static Iface& get() {
    Iface* p = current().load(std::memory_order_acquire);
    return p ? *p : fallback();
  }
  static Iface* exchange(Iface* next) { return current().exchange(next, std::memory_order_acq_rel); }

 private:
  static std::atomic<Iface*>& current() {
    static std::atomic<Iface*> slot{nullptr};
    return slot;
  }
  static Iface& fallback() {
    static typename Iface::Default d;
    return d;
  }
};

// Installs an implementation for the guard's lifetime.
template <class Iface>
class ScopedSeam {
 public:
  explicit ScopedSeam(Iface* impl) : prev_(SeamSlot<Iface>::exchange(impl)) {}
  ~ScopedSeam() { SeamSlot<Iface>::exchange(prev_); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  Iface* prev_;
};

// Today and now: the current-rate rule, dates written to files and requests.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }
  struct Default;
};
struct ClockSource::Default : ClockSource {};

struct Clock {
  static QDateTime now() { return SeamSlot<ClockSource>::get().now(); }
  static QDate today() { return now().date(); }
};

// The internet-connected state that gates every service request.
class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  virtual bool online() const;  // defined in common/Connectivity.cpp
  struct Default;
};
struct ConnectivitySource::Default : ConnectivitySource {};

struct Connectivity {
  static bool online() { return SeamSlot<ConnectivitySource>::get().online(); }
};

// The three sources of the workstation identity.
class IdentitySource {
 public:
  virtual ~IdentitySource() = default;
  virtual QString volumeSerial() const;    // 8 hexadecimal digits
  virtual QString adapterAddress() const;  // first non-loopback MAC, "XX-XX-XX-XX-XX-XX"
  virtual QString userName() const;        // the login name
  struct Default;
};
struct IdentitySource::Default : IdentitySource {};

struct Identity {
  static QString volumeSerial() { return SeamSlot<IdentitySource>::get().volumeSerial(); }
  static QString adapterAddress() { return SeamSlot<IdentitySource>::get().adapterAddress(); }
  static QString userName() { return SeamSlot<IdentitySource>::get().userName(); }
};

// The folder below which the data folder ("Brelmond") lives: the Documents folder,
// or the folder named by the environment variable TARVELIN_DATA_ROOT when it is set
// (tests and portable installs point it at a folder of their own).
class DataRootSource {
 public:
  virtual ~DataRootSource() = default;
  virtual QString documentsFolder() const;  // defined in common/DataRoot.cpp
  struct Default;
};
struct DataRootSource::Default : DataRootSource {};

struct DataRoot {
  static QString documentsFolder() { return SeamSlot<DataRootSource>::get().documentsFolder(); }
};

}  // namespace tv
