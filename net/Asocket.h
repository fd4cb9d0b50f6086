#pragma once
// The socket components: the base and the data operations of a connection, the client
// socket with its worker thread, the datagram socket, and the stream and datagram servers.

#include "net/Aclientsocket.h"
#include "net/Adatagramsocket.h"
#include "net/Aserversocket.h"
#include "net/Asocketbase.h"
