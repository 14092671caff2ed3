/* The embedded network file's bytes, read-only, between two symbols that
   embedded_network.cpp reads.  QUARNEL_EMBEDDED_NETWORK_FILE is the file's path, set by
   the build. */
	.section .rodata
	.balign 64
	.globl quarnel_embedded_network_begin
	.globl quarnel_embedded_network_end
quarnel_embedded_network_begin:
	.incbin QUARNEL_EMBEDDED_NETWORK_FILE
quarnel_embedded_network_end:
	.byte 0
	.section .note.GNU-stack,"",@progbits
