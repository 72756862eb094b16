/* Marks the routines a library exports; every other symbol stays hidden. */
#ifndef OMBREL_EXPORT_H
#define OMBREL_EXPORT_H

#define OMBREL_API __attribute__((visibility("default")))

#endif
