// Keeps the library non-empty until the adapter lands.
namespace quorvix_chromium_placeholder {}
int QuorvixChromiumPlaceholder() { return 0; }
