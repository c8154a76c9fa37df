#ifndef FR2PROTOCOL_H
#define FR2PROTOCOL_H

#include "controlbytes.h"

// Bytes, command codes, modes and waits of the ATOL-family serial protocol.
namespace Fr2Protocol {

using namespace ControlBytes;

// Most replies begin with this letter, followed by the error code.
const unsigned char ReplyMark = 0x55;

// Command codes.
const unsigned char GetState = 0x3F;
const unsigned char GetStateCode = 0x45;
const unsigned char ExitMode = 0x48;
const unsigned char CloseReceipt = 0x4A;
const unsigned char PrintLine = 0x4C;
const unsigned char Sale = 0x52;
const unsigned char EnterMode = 0x56;
const unsigned char CancelReceipt = 0x59;
const unsigned char ZReport = 0x5A;
const unsigned char Fiscalise = 0x62;
const unsigned char XReport = 0x67;
const unsigned char Calculation = 0x99;
const unsigned char GetModel = 0xA5;

// Register modes.
const char ReceiptMode = 1;
const char XReportMode = 2;
const char ZReportMode = 3;

// State codes (mode + 16 * sub-mode) that finishing a receipt tells apart.
const unsigned char ReceiptNoCalculation = 0x01;
const unsigned char ReceiptAfterCalculation = 0x41;

// Waits for a command's acknowledgement and reply, in milliseconds.
const int ShortWait = 5000;
const int ModeWait = 10000;
const int ReceiptWait = 20000;

} // namespace Fr2Protocol

#endif // FR2PROTOCOL_H
