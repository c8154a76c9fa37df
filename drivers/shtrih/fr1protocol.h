#ifndef FR1PROTOCOL_H
#define FR1PROTOCOL_H

#include "controlbytes.h"

// One register command of the Shtrih family: its log header, code, whether
// the operator password goes with it, the wait for its answer, and how it
// ends when the ACK or the answer frame did not come right.
struct Fr1Command
{
    enum WaitFailure {
        ReturnCode,       // the exchange code itself
        LogAndReturnCode, // a log line, then the exchange code
        FinishCheckText   // the text "error finishCheck"
    };

    const char *header;
    unsigned char code;
    bool password;
    int timeout; // ms for the ACK and for the first byte of the answer
    WaitFailure failure;
};

// Bytes, commands and waits of the Shtrih-family serial protocol.
namespace Fr1Protocol {

using namespace ControlBytes;

// Waits for a command's ACK and answer, in milliseconds.
const int ShortWait = 5000;
const int CommandWait = 10000;
const int ReceiptWait = 20000;

const Fr1Command GetModel = {
    "------------------ getParamOfModel ---------------------", 0xFC, false, ShortWait, Fr1Command::ReturnCode
};
const Fr1Command GetFontParameters = {
    "------------------  readFontParameters ---------------------", 0x26, true, ReceiptWait, Fr1Command::FinishCheckText
};
const Fr1Command GetShortState = {
    "------------------  get_shortState ---------------------", 0x10, true, CommandWait, Fr1Command::LogAndReturnCode
};
const Fr1Command PrintLine = {
    "------------------  printString ---------------------", 0x17, true, CommandWait, Fr1Command::LogAndReturnCode
};
const Fr1Command XReport = {
    "------------------  X_Report ---------------------", 0x40, true, CommandWait, Fr1Command::LogAndReturnCode
};
// The end-of-shift report logs the same header as the shift report.
const Fr1Command ZReport = {
    "------------------  X_Report ---------------------", 0x41, true, CommandWait, Fr1Command::LogAndReturnCode
};
const Fr1Command Sale = {
    "------------------ sale ---------------------", 0x80, true, CommandWait, Fr1Command::LogAndReturnCode
};
const Fr1Command CloseReceipt = {
    "------------------  FinishCheck ---------------------", 0x85, true, ReceiptWait, Fr1Command::FinishCheckText
};
const Fr1Command CancelReceipt = {
    "------------------  аннулирование чека ---------------------", 0x88, true, ReceiptWait,
    Fr1Command::FinishCheckText
};

} // namespace Fr1Protocol

#endif // FR1PROTOCOL_H
