/* The C interface of the run-time I/O library.
 *
 * Programs perform every READ and WRITE as a begin call, one call per item
 * and an end call; every call returns the statement status: 0 success, a
 * four-digit run-time error code, -1 end of file, -2 end of record.
 * Character values are always an address and a length; they are fixed
 * length, blank padded and never terminated.
 */
#ifndef RUNTIME_H
#define RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ComplexSingle {
  float re;
  float im;
} ComplexSingle;

typedef struct ComplexDouble {
  double re;
  double im;
} ComplexDouble;

/* Default-unit markers of the begin calls. */
#define IO_DEFAULT_READ_UNIT (-33000)
#define IO_DEFAULT_WRITE_UNIT (-34000)

/* Flag bits of the begin calls. */
#define IO_READ_HANDLES_END 1
#define IO_READ_HANDLES_EOR 2
#define IO_READ_HANDLES_ERRORS 4
#define IO_WRITE_HANDLES_ERRORS 1

/* ---- Statements ------------------------------------------------------- */

int32_t io_begin_read(int32_t unit, const char* format, int32_t format_length, const char* advance,
                      int32_t advance_length, int32_t* size_variable, int32_t flags);
int32_t io_begin_write(int32_t unit, const char* format, int32_t format_length, const char* advance,
                       int32_t advance_length, int32_t flags);

int32_t io_write_int1(int32_t value);
int32_t io_write_int2(int32_t value);
int32_t io_write_int4(int32_t value);
int32_t io_write_log1(int8_t value);
int32_t io_write_log2(int16_t value);
int32_t io_write_log4(int32_t value);
int32_t io_write_real4(float value);
int32_t io_write_real8(double value);
int32_t io_write_complex8(ComplexSingle value);
int32_t io_write_complex16(ComplexDouble value);
int32_t io_write_char(const char* address, int32_t length);
int32_t io_write_char_fixed(const char* address, int32_t length);

int32_t io_read_int1(int8_t* address);
int32_t io_read_int2(int16_t* address);
int32_t io_read_int4(int32_t* address);
int32_t io_read_log1(int8_t* address);
int32_t io_read_log2(int16_t* address);
int32_t io_read_log4(int32_t* address);
int32_t io_read_real4(float* address);
int32_t io_read_real8(double* address);
int32_t io_read_complex8(ComplexSingle* address);
int32_t io_read_complex16(ComplexDouble* address);
int32_t io_read_char(char* address, int32_t length);

int32_t io_end_read(void);
int32_t io_end_write(void);

/* ---- OPEN, CLOSE, REWIND ---------------------------------------------- */

/* Absent character specifiers are a null address (length 0); absent
 * integer and logical specifiers a null address. */
int32_t open_statement(int32_t unit, const char* file, int32_t file_length, const char* status, int32_t status_length,
                       const char* access, int32_t access_length, const char* form, int32_t form_length,
                       const int32_t* recl, const char* blank, int32_t blank_length, const char* position,
                       int32_t position_length, const char* action, int32_t action_length, const char* delim,
                       int32_t delim_length, const char* pad, int32_t pad_length, const int32_t* buffer_size,
                       const char* carriage_control, int32_t carriage_control_length, const int32_t* iofocus,
                       const char* mode, int32_t mode_length, const char* share, int32_t share_length,
                       const char* title, int32_t title_length, int32_t error_handling);
int32_t rewind_statement(int32_t unit, int32_t flags);

/* ---- Run-time errors --------------------------------------------------- */

/* A source position kept by program code on its own stack, newest first. */
typedef struct SourceFrame {
  struct SourceFrame* next;
  const char* file_name;    /* zero-terminated */
  const char* routine_name; /* zero-terminated, linker form: "_main", "_f@8" */
  int32_t line;
} SourceFrame;

void push_source_frame(SourceFrame* frame);
void pop_source_frame(void);

/* Compiled-in checks: called by program code when the check has failed. */
void check_subscript_out_of_range(void); /* 6096 */
void check_substring_out_of_range(void); /* 6097 */
void check_integer_overflow(void);       /* 6099 */
void check_no_matching_case(void);       /* 6105 */
void check_assignment_overflow(void);    /* 6106 */

/* ---- Character operations ---------------------------------------------- */

/* A substring operand is (base, first, last), positions from 1; its length
 * is last - first + 1, and 0 or less is the empty string. The checked
 * forms add the declared length of the variable after each operand. */

void char_assign(char* dest_base, int32_t dest_first, int32_t dest_last, const char* src_base, int32_t src_first,
                 int32_t src_last);
void char_assign_checked(char* dest_base, int32_t dest_first, int32_t dest_last, int32_t dest_declared,
                         const char* src_base, int32_t src_first, int32_t src_last, int32_t src_declared);
char* char_substring(char* base, int32_t first, int32_t last, int32_t* length);
char* char_substring_checked(char* base, int32_t first, int32_t last, int32_t declared, int32_t* length);
/* The n sources follow as (const char* base, int32_t first, int32_t last)
 * triples; the checked forms add an int32_t declared length to each. */
void char_concat_to(int32_t count, char* dest_base, int32_t dest_first, int32_t dest_last, ...);
void char_concat_to_checked(int32_t count, char* dest_base, int32_t dest_first, int32_t dest_last,
                            int32_t dest_declared, ...);
/* Sources as above, then the address of the int32_t that receives the
 * length. The result is released with char_release. */
char* char_concat_new(int32_t count, ...);
char* char_concat_new_checked(int32_t count, ...);
void char_release(char* block);

int32_t char_compare(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_eq(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_ne(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_gt(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_ge(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_lt(const char* a, int32_t a_length, const char* b, int32_t b_length);
int32_t char_le(const char* a, int32_t a_length, const char* b, int32_t b_length);

int32_t char_index(const char* string, int32_t string_length, const char* substring, int32_t substring_length,
                   int32_t backward);
int32_t char_len_trim(const char* string, int32_t length);
int32_t char_scan(const char* string, int32_t string_length, const char* set, int32_t set_length, int32_t backward);
int32_t char_verify(const char* string, int32_t string_length, const char* set, int32_t set_length, int32_t backward);

typedef struct TempBlock {
  char* address;
  int32_t length;
} TempBlock;
void char_release_temp(TempBlock* block);
void* alloc_checked(int32_t byte_count);

/* ---- Complex arithmetic ------------------------------------------------ */

/* Division and the complex intrinsics. Names: no suffix for single
 * precision, "_d" for double; the mixed divisions name their operands'
 * precisions in order ("_ds": double by single). Single-precision routines
 * return the value; double ones write the caller's result record and return
 * its address. Division, real-by-complex division, conjugate and absolute
 * value set no math context: a floating-point trap in them (0/0 for a zero
 * divisor) ends the program. The others set their name as the math context
 * ("csqrt", "cexp", "clog", "csin", "ccos", "cpow"). */

ComplexSingle complex_divide(ComplexSingle a, ComplexSingle b);
ComplexDouble* complex_divide_dd(ComplexDouble* result, ComplexDouble a, ComplexDouble b);
ComplexDouble* complex_divide_ds(ComplexDouble* result, ComplexDouble a, ComplexSingle b);
ComplexDouble* complex_divide_sd(ComplexDouble* result, ComplexSingle a, ComplexDouble b);
ComplexDouble* complex_divide_ss(ComplexDouble* result, ComplexSingle a, ComplexSingle b);
/* r / b. */
ComplexSingle complex_real_divide(float r, ComplexSingle b);
ComplexDouble* complex_real_divide_d(ComplexDouble* result, double r, ComplexDouble b);
ComplexSingle complex_conjugate(ComplexSingle z);
/* |z|, not rounded to the operand precision: the caller rounds it. */
double complex_abs(const ComplexSingle* z);
double complex_abs_d(const ComplexDouble* z);
/* Principal square root: the real part is never negative. */
ComplexSingle complex_sqrt(const ComplexSingle* z);
ComplexDouble* complex_sqrt_d(ComplexDouble* result, const ComplexDouble* z);
ComplexSingle complex_exp(ComplexSingle z);
ComplexDouble* complex_exp_d(ComplexDouble* result, ComplexDouble z);
ComplexSingle complex_log(ComplexSingle z);
ComplexDouble* complex_log_d(ComplexDouble* result, ComplexDouble z);
ComplexSingle complex_sin(ComplexSingle z);
ComplexDouble* complex_sin_d(ComplexDouble* result, ComplexDouble z);
ComplexSingle complex_cos(ComplexSingle z);
ComplexDouble* complex_cos_d(ComplexDouble* result, ComplexDouble z);
/* z^w; a zero z gives (1, 0) for a zero w and (0, 0) otherwise. */
ComplexSingle complex_pow(ComplexSingle z, ComplexSingle w);
ComplexDouble* complex_pow_d(ComplexDouble* result, ComplexDouble z, ComplexDouble w);
/* z^n; z^0 is (1, 0) for every z, a zero z with n < 0 is run-time error
 * 6724. n = -2147483648 is (1/z)^2147483648. */
ComplexSingle complex_pow_int(ComplexSingle z, int32_t n);
ComplexDouble* complex_pow_int_d(ComplexDouble* result, ComplexDouble z, int32_t n);

/* ---- Floating-point traps ---------------------------------------------- */

/* Start-up unmasks invalid operation, division by zero and overflow, so that
 * such an operation anywhere in the process ends it with an M report. This
 * call changes the calling thread only: 0 puts back the control registers
 * (exception masks, rounding, precision) the thread had before start-up,
 * so 1.0/0.0 gives an infinity; nonzero unmasks the traps again as
 * start-up does. Returns the previous setting, 1 when the traps were on.
 * A thread created later starts with the setting of the thread that
 * creates it. */
int32_t runtime_set_floating_point_traps(int32_t enabled);

/* ---- Start-up and termination ------------------------------------------ */

/* Both run by themselves: the initialisation before main, the termination
 * at exit. They are declared so that every program that includes this
 * header links the object that holds the start-up hook. */
void runtime_initialize(void);
void runtime_terminate(void);

#ifdef __cplusplus
}
#endif

/* Referencing the start-up routine from every translation unit that
 * includes this header pulls its archive member into the link, so the
 * hook that runs it before main is never dropped. */
static void (*const runtime_startup_anchor)(void) __attribute__((used)) = runtime_initialize;

#endif /* RUNTIME_H */
