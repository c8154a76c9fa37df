#ifndef FR1PROTOCOL_H
#define FR1PROTOCOL_H

#include "common/controlbytes.h"
#include "common/p_abstract_fr.h"

// Bytes, commands and waits of the Shtrih-family serial protocol.
namespace Fr1Protocol {

using namespace ControlBytes;

// A command's header line, its code, whether the operator password goes
// with it, the wait for its ACK and for the first byte of its answer, and
// how it ends when the ACK or the answer frame did not come right. Every
// answer carries its error code in the same place. The shared exchange
// translates the header and the failure text in the driver's context, so
// they are marked for translation in "Fr1".
using Command = P_Abstract_FR::Command;

// Waits for a command's ACK and answer, in milliseconds.
const int ShortWait = 5000;
const int CommandWait = 10000;
const int ReceiptWait = 20000;

const char WaitFailureLine[] = QT_TRANSLATE_NOOP("Fr1", " WaitEndOfCommand !=1   76984568754675");
const char FinishCheckFailure[] = QT_TRANSLATE_NOOP("Fr1", "error finishCheck");

const Command GetModel = {
    QT_TRANSLATE_NOOP("Fr1", "------------------ getParamOfModel ---------------------"),
    0xFC, false, ShortWait, Command::ErrorCode, Command::ReturnCode, nullptr
};
const Command GetFontParameters = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  readFontParameters ---------------------"),
    0x26, true, ReceiptWait, Command::ErrorCode, Command::ReturnText, FinishCheckFailure
};
const Command GetShortState = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  get_shortState ---------------------"),
    0x10, true, CommandWait, Command::ErrorCode, Command::LogAndReturnCode, WaitFailureLine
};
const Command PrintLine = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  printString ---------------------"),
    0x17, true, CommandWait, Command::ErrorCode, Command::LogAndReturnCode, WaitFailureLine
};
const Command XReport = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  X_Report ---------------------"),
    0x40, true, CommandWait, Command::ErrorCode, Command::LogAndReturnCode, WaitFailureLine
};
// The end-of-shift report logs the same header as the shift report.
const Command ZReport = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  X_Report ---------------------"),
    0x41, true, CommandWait, Command::ErrorCode, Command::LogAndReturnCode, WaitFailureLine
};
const Command Sale = {
    QT_TRANSLATE_NOOP("Fr1", "------------------ sale ---------------------"),
    0x80, true, CommandWait, Command::ErrorCode, Command::LogAndReturnCode, WaitFailureLine
};
const Command CloseReceipt = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  FinishCheck ---------------------"),
    0x85, true, ReceiptWait, Command::ErrorCode, Command::ReturnText, FinishCheckFailure
};
const Command CancelReceipt = {
    QT_TRANSLATE_NOOP("Fr1", "------------------  аннулирование чека ---------------------"),
    0x88, true, ReceiptWait, Command::ErrorCode, Command::ReturnText, FinishCheckFailure
};

} // namespace Fr1Protocol

#endif // FR1PROTOCOL_H
