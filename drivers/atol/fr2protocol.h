#ifndef FR2PROTOCOL_H
#define FR2PROTOCOL_H

#include "common/controlbytes.h"
#include "common/p_abstract_fr.h"

// Bytes, commands, modes and waits of the ATOL-family serial protocol.
namespace Fr2Protocol {

using namespace ControlBytes;

// A command's header line, its code, the access password in front of it
// (of every command), the wait for its acknowledgement and its whole reply,
// where its reply carries the error code ("U" and then the code, the code
// right after STX, or no check), and how it ends when the reply exchange
// fails. The shared exchange translates the header and the failure text in
// the driver's context, so they are marked for translation in "Fr2".
using Command = P_Abstract_FR::Command;

// Most replies begin with this letter, followed by the error code.
const unsigned char ReplyMark = 0x55;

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

const char ReportFailureLine[] = QT_TRANSLATE_NOOP("Fr2", " WaitEndOfCommand !=1   78767565 ");

const Command GetModel = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  GetParamOfModel ---------------------"),
    0xA5, true, ShortWait, Command::ErrorCodeFirst, Command::ReturnCode, nullptr
};
const Command GetStateCode = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  getStateCode ---------------------"),
    0x45, true, ShortWait, Command::NoCheck, Command::ReturnCode, nullptr
};
const Command GetState = {
    QT_TRANSLATE_NOOP("Fr2", "------------------ getState ---------------------"),
    0x3F, true, ShortWait, Command::ErrorCode, Command::ReturnCode, nullptr
};
const Command ExitMode = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  ExitFromMode ---------------------"),
    0x48, true, ModeWait, Command::ErrorCode, Command::ReturnCode, nullptr
};
const Command EnterMode = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  EnterInMode ---------------------"),
    0x56, true, ModeWait, Command::ErrorCode, Command::LogFrameAndReturnCode,
    QT_TRANSLATE_NOOP("Fr2", " -> команда write(%1) не прошла")
};
const Command XReport = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  X_Report ---------------------"),
    0x67, true, ModeWait, Command::ErrorCode, Command::LogAndReturnCode, ReportFailureLine
};
const Command ZReport = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  fr2_Z_report ---------------------"),
    0x5A, true, ModeWait, Command::ErrorCode, Command::LogAndReturnCode, ReportFailureLine
};
const Command Fiscalise = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  fiscalisation ---------------------"),
    0x62, true, ShortWait, Command::ErrorCodeFirst, Command::ReturnCode, nullptr
};
const Command PrintLine = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  print_String ---------------------"),
    0x4C, true, ShortWait, Command::ErrorCode, Command::LogAndReturnZero,
    QT_TRANSLATE_NOOP("Fr2", " WaitEndOfCommand!= 1 ")
};
const Command Sale = {
    QT_TRANSLATE_NOOP("Fr2", "------------------ sale ---------------------"),
    0x52, true, ShortWait, Command::ErrorCode, Command::ReturnCode, nullptr
};
const Command Calculation = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  CheckCalculation ---------------------"),
    0x99, true, ReceiptWait, Command::ErrorCode, Command::ReturnText,
    QT_TRANSLATE_NOOP("Fr2", "error CheckCalculation")
};
const Command CloseReceipt = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  FinishCheck ---------------------"),
    0x4A, true, ReceiptWait, Command::ErrorCode, Command::ReturnText,
    QT_TRANSLATE_NOOP("Fr2", "error finishCheck")
};
const Command CancelReceipt = {
    QT_TRANSLATE_NOOP("Fr2", "------------------  rejectCheck ---------------------"),
    0x59, true, ReceiptWait, Command::ErrorCode, Command::ReturnText,
    QT_TRANSLATE_NOOP("Fr2", "error rejectCheck")
};

} // namespace Fr2Protocol

#endif // FR2PROTOCOL_H
