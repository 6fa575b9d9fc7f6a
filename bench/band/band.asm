; A mode 13h program for a general PC emulator, to set the window host's cost against: a
; 24-line band of diagonal stripes in the middle of the screen scrolls one pixel to the left
; on every vertical retrace, the rest of the screen stays still. Any key ends it.
;   nasm -f bin -o band.com band.asm
        org 100h

band_top    equ 88                  ; first pixel row of the band
band_rows   equ 24

start:  mov ax, 0013h               ; mode 13h, 320 x 200 in 256 colours
        int 10h
        mov ax, 0A000h
        mov es, ax
        mov ds, ax                  ; the band moves within display memory itself

        ; The still part: the screen in colour 1.
        xor di, di
        mov cx, 320 * 200
        mov al, 1
        rep stosb
        ; The band: diagonal stripes in colours 32..47.
        mov di, band_top * 320
        xor bx, bx                  ; row in the band
.row:   xor dx, dx                  ; column
.col:   mov ax, dx
        add ax, bx
        shr ax, 2
        and al, 0Fh
        add al, 32
        stosb
        inc dx
        cmp dx, 320
        jb .col
        inc bx
        cmp bx, band_rows
        jb .row

frame:  mov dx, 3DAh                ; wait for the end of a retrace, then the start of the next
.end:   in al, dx
        test al, 8
        jnz .end
.begin: in al, dx
        test al, 8
        jz .begin

        ; Each row of the band one pixel to the left, its first pixel going round to the end.
        mov bx, band_rows
        mov di, band_top * 320
.move:  mov ah, [di]
        lea si, [di + 1]
        mov cx, 319
        cld
        rep movsb
        mov [di], ah
        inc di
        dec bx
        jnz .move

        mov ah, 01h                 ; a key waiting?
        int 16h
        jz frame
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h
