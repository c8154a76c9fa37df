#ifndef FR2PROTOCOL_H
#define FR2PROTOCOL_H

#include "controlbytes.h"

// One register command of the ATOL family: its log header, its code, the
// wait for its acknowledgement and reply, where its reply carries the error
// code, and how it ends when the reply exchange fails.
struct Fr2Command
{
    enum ReplyCheck {
        NoCheck,       // the reply is taken as it is
        CodeAfterMark, // "U", then the error code: checkAnswer(0)
        CodeFirst      // the error code right after STX: checkAnswer(1)
    };

    enum ReplyFailure {
        ReturnCode,            // the exchange code itself
        LogAndReturnCode,      // failureText in the log, then the exchange code
        LogFrameAndReturnCode, // failureText with the frame's dump in the log, then the code
        LogAndReturnZero,      // failureText in the log, then int 0
        ReturnText             // failureText as the result
    };

    const char *header;
    unsigned char code;
    int timeout; // ms for the acknowledgement and the whole reply
    ReplyCheck check;
    ReplyFailure failure;
    const char *failureText;
};

// Bytes, commands, modes and waits of the ATOL-family serial protocol.
namespace Fr2Protocol {

using namespace ControlBytes;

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

const char ReportFailureLine[] = " WaitEndOfCommand !=1   78767565 ";

const Fr2Command GetModel = {
    "------------------  GetParamOfModel ---------------------", 0xA5, ShortWait,
    Fr2Command::CodeFirst, Fr2Command::ReturnCode, nullptr
};
const Fr2Command GetStateCode = {
    "------------------  getStateCode ---------------------", 0x45, ShortWait,
    Fr2Command::NoCheck, Fr2Command::ReturnCode, nullptr
};
const Fr2Command GetState = {
    "------------------ getState ---------------------", 0x3F, ShortWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnCode, nullptr
};
const Fr2Command ExitMode = {
    "------------------  ExitFromMode ---------------------", 0x48, ModeWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnCode, nullptr
};
const Fr2Command EnterMode = {
    "------------------  EnterInMode ---------------------", 0x56, ModeWait,
    Fr2Command::CodeAfterMark, Fr2Command::LogFrameAndReturnCode, " -> команда write(%1) не прошла"
};
const Fr2Command XReport = {
    "------------------  X_Report ---------------------", 0x67, ModeWait,
    Fr2Command::CodeAfterMark, Fr2Command::LogAndReturnCode, ReportFailureLine
};
const Fr2Command ZReport = {
    "------------------  fr2_Z_report ---------------------", 0x5A, ModeWait,
    Fr2Command::CodeAfterMark, Fr2Command::LogAndReturnCode, ReportFailureLine
};
const Fr2Command Fiscalise = {
    "------------------  fiscalisation ---------------------", 0x62, ShortWait,
    Fr2Command::CodeFirst, Fr2Command::ReturnCode, nullptr
};
const Fr2Command PrintLine = {
    "------------------  print_String ---------------------", 0x4C, ShortWait,
    Fr2Command::CodeAfterMark, Fr2Command::LogAndReturnZero, " WaitEndOfCommand!= 1 "
};
const Fr2Command Sale = {
    "------------------ sale ---------------------", 0x52, ShortWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnCode, nullptr
};
const Fr2Command Calculation = {
    "------------------  CheckCalculation ---------------------", 0x99, ReceiptWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnText, "error CheckCalculation"
};
const Fr2Command CloseReceipt = {
    "------------------  FinishCheck ---------------------", 0x4A, ReceiptWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnText, "error finishCheck"
};
const Fr2Command CancelReceipt = {
    "------------------  rejectCheck ---------------------", 0x59, ReceiptWait,
    Fr2Command::CodeAfterMark, Fr2Command::ReturnText, "error rejectCheck"
};

} // namespace Fr2Protocol

#endif // FR2PROTOCOL_H
