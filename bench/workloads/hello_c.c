/* Start-up cost of a C program that writes the bytes hello_ours writes to a
 * redirected standard output: the record's leading blank is taken by carriage
 * control, and the line end comes at termination. */
#include <stdio.h>

int main(void) {
  fputs("hello\r\n", stdout);
  return 0;
}
