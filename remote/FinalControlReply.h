#pragma once
// Which station messages end an operation for the control server. The server waits for these, so
// the link keeps them across a reconnect instead of dropping them with the connection.

#include <QString>

// INSPECTION_COMPLETE, INSPECTION_STOP_ACK and every …_COMPLETE and …_NG message; the command
// id is read from the message's CMD_ID element.
bool IsFinalControlReply(const QString& text);
