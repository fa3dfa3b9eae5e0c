#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace drn::test {

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort() {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t size = sizeof addr;
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &size);
  ::close(sock);
  return ntohs(addr.sin_port);
}

}  // namespace drn::test
