// The one header through which the viewer reaches Win32, OpenGL 1.1 and GLU.
//
// On Windows it is the system's own <windows.h> and GL headers. Elsewhere it
// declares the small subset of Win32 that the viewer calls: the types with the
// platform's sizes, the constants with the platform's documented values and
// the functions with the platform's signatures (listed once, in
// win32_calls.h). Two libraries implement them there: the real layer on
// SDL2, fontconfig and FreeType (zemt_win32), and the scriptable twin that
// tests link instead (zemt_win32_twin).
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#else

#include <cstddef>
#include <cstdint>

#include <GL/gl.h>
#include <GL/glu.h>

#define WINAPI
#define CALLBACK

// ---- Types -------------------------------------------------------------

typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint16_t WORD;
// Fixed at 32 bits because `unsigned long`, the usual Windows spelling, is 64 bits wide on 64-bit
// Linux and macOS; the structures below would then miss their asserted sizes.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::int64_t LONGLONG;
typedef unsigned int UINT;
// Pointer-sized, so the message parameters built on it (WPARAM, LPARAM, LRESULT) can carry a
// pointer through a window procedure on 32-bit and 64-bit targets alike.
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;

// Handles are distinct pointer types, so that mixing them up does not compile.
#define ZEMT_DECLARE_HANDLE(name) \
    struct name##__ {             \
        int unused;               \
    };                            \
    typedef struct name##__* name
ZEMT_DECLARE_HANDLE(HWND);
ZEMT_DECLARE_HANDLE(HDC);
ZEMT_DECLARE_HANDLE(HGLRC);
ZEMT_DECLARE_HANDLE(HINSTANCE);
ZEMT_DECLARE_HANDLE(HICON);
ZEMT_DECLARE_HANDLE(HBRUSH);
ZEMT_DECLARE_HANDLE(HMENU);
ZEMT_DECLARE_HANDLE(HFONT);
#undef ZEMT_DECLARE_HANDLE
// An alias rather than a new handle type: module and instance handles mix freely, as do cursors
// and icons below.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// Object pointers convert to this implicitly, so a font or brush handle passes without a cast;
// going back to the specific handle type needs one in C++.
typedef void* HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Both views share the same eight bytes. LowPart comes first, which matches QuadPart on
// little-endian machines: a QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, POINTL;

// By Win32 convention right and bottom lie just outside the rectangle, so its width is right -
// left and its height is bottom - top.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height precedes width here, and y precedes x, so positional initialisation in the usual x, y
    // order would swap them.
    int cy;
    int cx;
    int y;
    int x;
    // Signed, unlike the extended style: a window with WS_POPUP (the top bit) has a negative value
    // here, so test bits instead of comparing magnitudes.
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

// The members pack without padding: 44 bytes up to the first union, 16 for it, 44 through
// dmLogPixels and 52 for the rest, 156 in all. Reordering or resizing one breaks the assertion
// below.
typedef struct _devicemodeA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    // A mask of DM_ bits telling which of the other members hold meaningful values; a member whose
    // bit is clear is ignored when a mode is requested.
    DWORD dmFields;
    // Both arms take 16 bytes, eight shorts against a point and two DWORDs, so writing one
    // overwrites the other.
    union {
        struct {
            short dmOrientation;
            short dmPaperSize;
            short dmPaperLength;
            short dmPaperWidth;
            short dmScale;
            short dmCopies;
            short dmDefaultSource;
            short dmPrintQuality;
        } printer;
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        } display;
    } u1;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    } u2;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA;

// Two WORDs and a DWORD make 8 bytes, the twenty BYTEs bring it to 28, and three DWORDs end it at
// 40, with each DWORD already on a 4-byte boundary.
typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR layout");
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA layout");

// ---- Macros ------------------------------------------------------------

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
// The result is unsigned, so a coordinate that may be negative must be cast to short first. For
// 0x02580320 this gives 600, and LOWORD gives 800.
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
// Each half is cut to 16 bits, then widened to DWORD before the shift so that a high half of
// 0x8000 or more does not reach the sign bit of an int. MAKELPARAM(800, 600) gives 0x02580320.
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)(((DWORD)(WORD)(low)) | ((DWORD)(WORD)(high) << 16)))
// Stores a 16-bit identifier in the pointer value itself. The result points at no string and must
// not be dereferenced.
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))

// ---- Constants ---------------------------------------------------------

// Message boxes.
#define MB_OK 0x00000000L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
// Equals MB_ICONHAND | MB_ICONQUESTION, so icons are values within a field, not independent flags:
// mask with MB_ICONMASK and compare the whole result.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define IDOK 1
#define IDYES 6
#define IDNO 7

// Window messages.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCOMMAND 0x0112
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// Windows uses the low four bits of WM_SYSCOMMAND's wParam internally, so mask it with 0xFFF0
// before comparing it with the SC_ values.
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Window classes and styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Gives each window of the class a device context of its own, which keeps its settings between
// uses; this suits a window with a long-lived OpenGL context.
#define CS_OWNDC 0x0020
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// Covers two bits, so a test for a caption must compare the masked style with the full value; a
// non-zero result may mean just a border.
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Combines to 0x00CF0000; WS_OVERLAPPED is zero and adds no bit, so it cannot be tested for with a
// mask.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
#define SW_HIDE 0
#define SW_SHOW 5
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
// The same number as IDI_APPLICATION; icons and cursors are numbered separately, so the loading
// function decides which is meant.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Display modes.
#define CDS_FULLSCREEN 0x00000004
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L

// Pixel formats.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// Fonts.
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

// Virtual keys the viewer names (letters and digits are their ASCII codes).
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The keypad digits run on from here, so digit n is VK_NUMPAD0 + n: 5 is 0x65.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive, so Fn is VK_F1 + n - 1; F10 is 0x70 + 9 = 0x79.
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2

// ---- Functions ---------------------------------------------------------

// Declared from the one list the layer defines them from.
#define ZEMT_WIN32_CALL(result, name, failure, parameters, arguments) result WINAPI name parameters;
// Has no failure argument, unlike the macro above, yet both expand to the same plain prototype
// here. The parameters argument brings its own parentheses, and arguments is dropped.
#define ZEMT_WIN32_SURE_CALL(result, name, parameters, arguments) result WINAPI name parameters;
#include "platform/win32_calls.h"
#undef ZEMT_WIN32_CALL
#undef ZEMT_WIN32_SURE_CALL
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The program's entry point, called by the layer's main().
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);

#endif
