// Export marker of the USB piece's shared library.
#pragma once

#define USB_API __attribute__((visibility("default")))
