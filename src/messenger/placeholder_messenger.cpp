// Keeps the library non-empty until its first real source lands.
namespace tv { int placeholder_messenger = 0; }
