// Keeps the rig library non-empty until its first real source lands.
namespace tv { int placeholder_support = 0; }
