#ifndef FR1PROTOCOL_H
#define FR1PROTOCOL_H

#include "controlbytes.h"

// One register command of the Shtrih family: its log header, its code,
// whether the operator password goes with it, the wait for its ACK and
// answer, and how it ends when the ACK or the answer frame did not come
// right.
struct Fr1Command
{
    enum ReplyFailure {
        ReturnCode,       // the exchange code itself
        LogAndReturnCode, // failureText in the log, then the exchange code
        ReturnText        // failureText as the result
    };

    const char *header;
    unsigned char code;
    bool password;
    int timeout; // ms for the ACK and for the first byte of the answer
    ReplyFailure failure;
    const char *failureText;
};

// Bytes, commands and waits of the Shtrih-family serial protocol.
namespace Fr1Protocol {

using namespace ControlBytes;

// Waits for a command's ACK and answer, in milliseconds.
const int ShortWait = 5000;
const int CommandWait = 10000;
const int ReceiptWait = 20000;

const char WaitFailureLine[] = " WaitEndOfCommand !=1   76984568754675";
const char FinishCheckFailure[] = "error finishCheck";

const Fr1Command GetModel = {
    "------------------ getParamOfModel ---------------------", 0xFC, false, ShortWait,
    Fr1Command::ReturnCode, nullptr
};
const Fr1Command GetFontParameters = {
    "------------------  readFontParameters ---------------------", 0x26, true, ReceiptWait,
    Fr1Command::ReturnText, FinishCheckFailure
};
const Fr1Command GetShortState = {
    "------------------  get_shortState ---------------------", 0x10, true, CommandWait,
    Fr1Command::LogAndReturnCode, WaitFailureLine
};
const Fr1Command PrintLine = {
    "------------------  printString ---------------------", 0x17, true, CommandWait,
    Fr1Command::LogAndReturnCode, WaitFailureLine
};
const Fr1Command XReport = {
    "------------------  X_Report ---------------------", 0x40, true, CommandWait,
    Fr1Command::LogAndReturnCode, WaitFailureLine
};
// The end-of-shift report logs the same header as the shift report.
const Fr1Command ZReport = {
    "------------------  X_Report ---------------------", 0x41, true, CommandWait,
    Fr1Command::LogAndReturnCode, WaitFailureLine
};
const Fr1Command Sale = {
    "------------------ sale ---------------------", 0x80, true, CommandWait,
    Fr1Command::LogAndReturnCode, WaitFailureLine
};
const Fr1Command CloseReceipt = {
    "------------------  FinishCheck ---------------------", 0x85, true, ReceiptWait,
    Fr1Command::ReturnText, FinishCheckFailure
};
const Fr1Command CancelReceipt = {
    "------------------  аннулирование чека ---------------------", 0x88, true, ReceiptWait,
    Fr1Command::ReturnText, FinishCheckFailure
};

} // namespace Fr1Protocol

#endif // FR1PROTOCOL_H
