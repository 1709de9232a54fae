// Q7310IO, the printer I/O library: finds the attached DPX-Q7310 printers,
// opens one through its USB device interface, locks it against the print
// path and other tools, and runs single commands of the printer protocol.
//
// Every function returns an int result code unless stated otherwise:
//   0 success, 2 not ready, 3 command failed, 6 write failure, 7 read
//   failure, 8 device cannot be opened, 11 printer locked.
//
// Typical use: Tornik_Init, Tornik_PrinterEnum, Tornik_PrinterOpen with an
// entry's device path, the query and control functions (each locks the
// printer for its one exchange), Tornik_PrinterClose, Tornik_PrinterFree,
// Tornik_Destroy. The library writes its debug log to
// "C:\zelsoftware.debug\q7310io.log" when that folder exists.
//
// Locks. The printer lock is the named mutex "Global\Q7310_<device key>"
// with the download event "Global\Q7310_DOWNLOAD_<device key>". Where the
// printer is attached to a spooler port "Q7310_nnn" (found by enumeration),
// the lock also owns the port monitor's mutex "Global\Q7310_MUTEX_Q7310_nnn"
// and counts that port's download event "Global\Q7310_DOWNLOAD_Q7310_nnn" as
// a download in progress: a lock is only granted between page downloads of
// the print path. Lock order: the library's own mutex first, then the
// port's; the port monitor takes only its own, so the order cannot deadlock.
// Lock waits and reads run on the platform clock.
//
// Thread safety: a handle is used by one thread at a time; the mutexes are
// recursive, so a function that holds the lock may call the query functions
// on the same thread. Tornik_StatusDesc returns a shared buffer.
#pragma once

#include <stdint.h>

#define TORNIK_API extern "C" __attribute__((visibility("default")))

// One attached printer of an enumeration list: three zero-terminated ANSI
// strings of 512 bytes each.
struct TornikPrinterEntry {
  char devicePath[512];  // the printer's USB device interface path
  char deviceKey[512];   // the path's device instance (between its second and third '#')
  char portName[512];    // "Q7310_%03d" of the spooler port that reports it, or empty
};
static_assert(sizeof(TornikPrinterEntry) == 1536, "an entry is 1536 bytes");

// An open printer (Tornik_PrinterOpen); valid until Tornik_PrinterClose.
struct TornikPrinter;

// Result codes.
constexpr int TORNIK_OK = 0;
constexpr int TORNIK_NOT_READY = 2;
constexpr int TORNIK_COMMAND_FAILED = 3;
constexpr int TORNIK_WRITE_FAILURE = 6;
constexpr int TORNIK_READ_FAILURE = 7;
constexpr int TORNIK_CANNOT_OPEN = 8;
constexpr int TORNIK_LOCKED = 11;
// What Tornik_PrinterLock returns when it did not lock.
constexpr int TORNIK_WAIT_TIMEOUT = 0x102;
constexpr int TORNIK_WAIT_FAILED = -1;

// Caller buffer sizes of the query functions.
constexpr int TORNIK_STATUS_SIZE = 77;
constexpr int TORNIK_MEDIA_SIZE = 113;
constexpr int TORNIK_FIRMWARE_SIZE = 48;
constexpr int TORNIK_PARAMETER_SIZE = 14;
constexpr int TORNIK_SERIAL_SIZE = 19;  // the 18-byte record and a terminating zero
constexpr int TORNIK_BLOCK_BUFFER_SIZE = 16396;  // 12-byte answer head, at most 16384 data bytes

// ---- Context, enumeration, handles ----

// Creates the library context: 0, or 1 if context is null.
TORNIK_API int Tornik_Init(void** context);
TORNIK_API int Tornik_Destroy(void* context);
// The attached printers of this model (USB printer interfaces, else USB
// devices), at most 256; no list and count 0 when there is none.
TORNIK_API int Tornik_PrinterEnum(void* context, TornikPrinterEntry** list, int* count);
// The attached printers no spooler port reports yet, each with the port name
// it should get (empty once Q7310_001 to Q7310_007 are used up).
TORNIK_API int Tornik_PrinterEnumUnattached(void* context, TornikPrinterEntry** list, int* count);
// Enumerates and opens every printer; handles[i] is null where an open failed.
TORNIK_API int Tornik_PrinterEnumAndOpen(void* context, TornikPrinterEntry** list, TornikPrinter*** handles,
                                         int* count);
// Frees the list, closes every non-null handle and frees the array.
TORNIK_API int Tornik_PrinterEnumAndClose(void* context, TornikPrinterEntry* list, TornikPrinter** handles, int count);
TORNIK_API int Tornik_PrinterFree(void* context, TornikPrinterEntry* list);
// Opens a present printer by its device path (never creates one): 0, or 8.
// Takes one second, as the printer wants after an open.
TORNIK_API int Tornik_PrinterOpen(void* context, TornikPrinter** handle, const char* devicePath);
TORNIK_API int Tornik_PrinterClose(TornikPrinter* handle);
// Writes in pieces of at most 4096 bytes: 0 when all went out, else 6
// (written tells how far it got).
TORNIK_API int Tornik_PrinterWrite(TornikPrinter* handle, const void* buffer, uint32_t length, uint32_t* written);
TORNIK_API int Tornik_WriteRGB(TornikPrinter* handle, const void* buffer, uint32_t length, uint32_t* written);
// Reads exactly length bytes within 5000 ms: 0, else 7.
TORNIK_API int Tornik_PrinterRead(TornikPrinter* handle, void* buffer, uint32_t length, uint32_t* read);

// ---- Locks ----

// 0 when locked (also when the last owner ended without unlocking), else
// TORNIK_WAIT_TIMEOUT or TORNIK_WAIT_FAILED (also when the lock's named
// objects could not be created).
TORNIK_API int Tornik_PrinterLock(TornikPrinter* handle, uint32_t milliseconds);
TORNIK_API int Tornik_PrinterUnlock(TornikPrinter* handle);
// 1 if another thread or process holds the printer, else 0.
TORNIK_API int Tornik_PrinterIsLocked(TornikPrinter* handle);
// Marks a download of this library in progress (and unmarks it).
TORNIK_API int Tornik_PrinterLockDownload(TornikPrinter* handle);
TORNIK_API int Tornik_PrinterUnlockDownload(TornikPrinter* handle);
// 1 while a download is in progress (this library's, or the print path's on
// the printer's port), else 0.
TORNIK_API int Tornik_PrinterIsLockedDownload(TornikPrinter* handle);
// 12, a constant.
TORNIK_API int Tornik_GetPNPID(void);

// ---- Commands (each locks for its exchange; 11 when locked for 5 s) ----

TORNIK_API int Tornik_GetPrinterStatus(TornikPrinter* handle, uint8_t* status77);
// The same without the lock.
TORNIK_API int Tornik_GetPrinterStatusA(TornikPrinter* handle, uint8_t* status77);
TORNIK_API int Tornik_GetMediaInformation(TornikPrinter* handle, uint8_t* media113);
TORNIK_API int Tornik_GetFirmware(TornikPrinter* handle, int component, uint8_t* firmware48);
TORNIK_API int Tornik_GetParameter(TornikPrinter* handle, int parameter, uint8_t* parameter14);
// 0 once the printer's 10-byte answer arrived, even when it refused the value.
TORNIK_API int Tornik_SetParameter(TornikPrinter* handle, int parameter, int32_t value);
TORNIK_API int Tornik_GetSerialNumber(TornikPrinter* handle, char* serial19);
// Block transfers into a TORNIK_BLOCK_BUFFER_SIZE buffer: the 12-byte
// answer head, then the data. 7 when the data stops short of its announced
// length.
TORNIK_API int Tornik_GetImageCorrection(TornikPrinter* handle, uint8_t* buffer16396);
TORNIK_API int Tornik_GetToneCurve(TornikPrinter* handle, int curve, uint8_t* buffer16396);
TORNIK_API int Tornik_PrintCommand(TornikPrinter* handle, int printId, int copies, int width, int height,
                                   int twoImage, int fine, int laminate);
// Cancel and reset go ahead only on a ready printer: 2 otherwise, nothing sent.
TORNIK_API int Tornik_CancelPrint(TornikPrinter* handle, int printId);
TORNIK_API int Tornik_ResetPrinter(TornikPrinter* handle);
// 0 once locked, whether or not the printer was ready to flash.
TORNIK_API int Tornik_PrinterFlashLED(TornikPrinter* handle);

// ---- Status interpretation ----

// The printer state text of a 77-byte status record and its group (0 idle
// or unknown, 1 busy, 2 error). The text is one buffer of the library,
// overwritten by the next call.
TORNIK_API const char* Tornik_StatusDesc(const uint8_t* status77, int* group);
// 0 ready, 2 busy, 3 error, or the query's failure code; copies the status
// record to statusCopy (77 bytes) when it is not null. unused is not read.
TORNIK_API int Tornik_StatusCheck(TornikPrinter* handle, int unused, uint8_t* statusCopy);
// The query's result; code receives the TornikStatusCode (class in the top
// 4 bits: 1 ready, 2 error, 3 busy; 0 when unknown).
TORNIK_API int Tornik_PrinterStatus(TornikPrinter* handle, uint32_t* code);
// 1 ready, 0 not (waits up to 60 s, asking once a second, while busy).
TORNIK_API int Tornik_PrinterReady(TornikPrinter* handle);
// 1 ready, 0 busy or not answered, or the query's failure code.
TORNIK_API int Tornik_PrinterReady2(TornikPrinter* handle);
// 1 ready, else 0 or the query's failure code (waits up to 15 s while the
// printer initializes or downloads).
TORNIK_API int Tornik_PrinterReady3(TornikPrinter* handle);
// 1 idle, else the query's result.
TORNIK_API int Tornik_PrinterIdle(TornikPrinter* handle);
// The result of Tornik_GetPrinterStatus (0 when the printer answered).
TORNIK_API int Tornik_PrinterError(TornikPrinter* handle);
