// I/O board sentences from arbitrary bytes: the receive ring, the sentence
// check and the report decoder (also on texts that fail the check, so the
// decoder's fixed field positions meet every length).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Port/System/database.h"
#include "app/iob_link.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Host mode in a private root: nothing outside it is touched (the
    // clock reply only moves the in-process clock offset).
    char tmpl[] = "/tmp/fuzz-iob-XXXXXX";
    if (mkdtemp(tmpl))
        setenv("PANEL_ROOT", tmpl, 1);
    H_DATABASE_InitializeDatabase();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char text[UART_SLOT_SIZE + 1];
    const size_t n = size < UART_SLOT_SIZE ? size : UART_SLOT_SIZE;
    memcpy(text, data, n);
    text[n] = 0;
    IO_DecodeRx(text, static_cast<U32>(n));
    if (IO_VerifyMessage(text))
        IO_DecodeRx(text, static_cast<U32>(strlen(text)));

    // The same bytes as a received stream, cut into sentences by the ring.
    std::string stream(reinterpret_cast<const char*>(data), size);
    _UARTProcess(reinterpret_cast<U8*>(stream.data()), static_cast<U32>(stream.size()));
    const char cr = '\r';
    U8 end = static_cast<U8>(cr);
    _UARTProcess(&end, 1);
    UARTDecode();
    return 0;
}
