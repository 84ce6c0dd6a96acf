#pragma once
// A result the server sent, read into a data packet: each column's type, size and flags as the
// program's packets describe them, each value converted from the text the server sent (a NULL,
// a bit field, a zero date, a time finer than milliseconds each as the packets keep them).
#include "db/DataPacket.h"

struct st_mysql_res;

// bytesPerChar: the most bytes a character takes in the connection's character set, in which the
// server gives the length of a text column.
DataPacket packetOf(st_mysql_res* result, unsigned int bytesPerChar);
