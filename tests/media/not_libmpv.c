/* A shared library that loads but is not libmpv. */
int not_libmpv(void) { return 0; }
