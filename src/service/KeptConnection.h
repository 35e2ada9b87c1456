#pragma once
// Keeps the connection of service requests open between the requests that one thread
// makes while an object of this class lives on it, as an upload of many rows does: the
// requests that follow go over the connection the first one opened, when the server
// keeps it, instead of each opening its own. Every request still has its own handle and
// an empty cookie store; nothing else is shared. Nested objects share the outer one's
// connection.
namespace tv::service {

class KeptConnection {
 public:
  KeptConnection();
  ~KeptConnection();  // closes the kept connection
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

 private:
  void* share_ = nullptr;  // null when an outer object on this thread keeps it
};

// The connection store (a libcurl share) of the calling thread's kept connection, null
// when none.
void* keptConnectionShare();

}  // namespace tv::service
