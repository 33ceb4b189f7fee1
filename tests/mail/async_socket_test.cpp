// The socket component on its own: how a server text is taken, a failed lookup, and
// the order of a peer's close.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "async_socket.h"
#include "smtp_test_server.h"

// Each case sets a text and then an empty one. The expected results show that a text whose first
// character is a digit lands in the address and leaves the name empty, and any other text goes to
// the name. The empty second call keeps the first result.
TEST(AsyncSocket, ServerTextIsAnAddressWhenItBeginsWithADigit) {
  struct Case {
    const char* Text;
    const char* Address;
    const char* Name;
  };
  const Case cases[] = {
      {"192.0.2.7", "192.0.2.7", ""},
      {"mail.example.test", "", "mail.example.test"},
      {"1mail.example.test", "1mail.example.test", ""},  // still an "address" here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TAsyncSocket socket;
    socket.SetServerText(QString::fromLatin1(c.Text));
    socket.SetServerText(QString());  // an empty text changes nothing
    EXPECT_EQ(socket.HostAddressText(), QString::fromLatin1(c.Address));
    EXPECT_EQ(socket.HostName(), QString::fromLatin1(c.Name));
  }
}

// The .invalid top-level name is reserved and never resolves, so the lookup must fail.
// LookupPending is true straight after the call, so the result arrives later through OnLookupDone,
// exactly once, with HostNotFound set and the pending flag cleared.
TEST(AsyncSocket, FailedLookupStillReportsWithItsError) {
  TAsyncSocket socket;
  int done = 0;
  socket.OnLookupDone = [&](TAsyncSocket*) { ++done; };
  socket.LookupHost(QStringLiteral("no-such-host.invalid"));
  EXPECT_TRUE(socket.LookupPending());
  ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(socket.LastError, SocketError::HostNotFound);
  EXPECT_FALSE(socket.LookupPending());
}

// The peer closes first. OnDisconnect must fire once while the socket object still exists. By the
// time the wait ends the socket is gone and Connected is false, and a further CloseSocket returns
// -1.
TEST(AsyncSocket, PeerCloseIsReportedBeforeTheSocketGoes) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  TAsyncSocket socket;
  bool connected = false;
  int disconnects = 0;
  bool hadSocketWhenTold = false;
  socket.OnConnect = [&](TAsyncSocket* s) { connected = s->LastError == 0 && s->Connected; };
  socket.OnDisconnect = [&](TAsyncSocket* s) {
    ++disconnects;
    hadSocketWhenTold = s->HasSocket();
  };
  socket.CreateSocket();
  socket.SetAddress(QStringLiteral("127.0.0.1"));
  socket.SetPort(server.serverPort());
  socket.ConnectSocket();
  ASSERT_TRUE(WaitUntil([&] { return connected && server.hasPendingConnections(); }));
  QTcpSocket* peer = server.nextPendingConnection();
  peer->close();
  ASSERT_TRUE(WaitUntil([&] { return disconnects > 0; }));
  EXPECT_TRUE(hadSocketWhenTold);
  EXPECT_FALSE(socket.HasSocket());
  EXPECT_FALSE(socket.Connected);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(socket.CloseSocket(), -1);  // nothing left to close
}
