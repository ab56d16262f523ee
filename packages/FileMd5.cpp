/*
 * Computes the MD5 digest of a file and returns it as lower-case hexadecimal text. GetFileMd5
 * reads the file in 1024-byte pieces and passes each to Md5Update. Md5Update gathers input in the
 * context's 64-byte buffer and hands each full block to Transform. Md5Final then pads the input,
 * appends the bit count and reads the digest out of the state words. A context must go through
 * Md5Init before its first update, and Md5Final must be its last use, because the padding changes
 * both the count and the buffer.
 */
#include "packages/FileMd5.h"

#include "packages/FileOwners.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The MD5 context of RFC 1321: state words A B C D, the bit count as two 32-bit
// words (low first), and the input that does not yet fill a 64-byte block.
struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
};

// Rotates x left by n bits; every caller passes an n between 4 and 23, so neither shift reaches
// 32.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The four auxiliary functions, in the forms that need the fewest operations.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements, so it can only stand as a whole statement, never as the body of an
// unbraced if; it changes a in place and only reads the other three words.
#define MD5_STEP(f, a, b, c, d, x, s, t)        \
    (a) += f((b), (c), (d)) + (x) + (uint32_t)(t); \
    (a) = RotateLeft((a), (s)) + (b)

void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    // Builds the sixteen message words little-endian, byte by byte, so the result does not depend
    // on the host's byte order.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    // Works on copies of the state and adds them back at the end; each of the four groups of
    // sixteen steps uses one auxiliary function with its own order of message words and its own
    // rotations, and the roles of a, b, c and d rotate from step to step.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821);

    MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105d);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14ed);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Init(Md5Context& ctx)
{
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.count[0] = ctx.count[1] = 0;
}

void Md5Update(Md5Context& ctx, const unsigned char* input, size_t length)
{
    // The number of bytes already waiting in the buffer: the byte count modulo 64, read from the
    // bit count before this input is added to it.
    size_t index = (ctx.count[0] >> 3) & 0x3F;
    // The count is kept as one 64-bit sum split over two words, so a carry out of the low word
    // reaches the high one.
    uint64_t bits = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + (uint64_t(length) << 3);
    ctx.count[0] = uint32_t(bits);
    ctx.count[1] = uint32_t(bits >> 32);

    size_t used = 0;
    size_t room = 64 - index;
    // Example: with 40 bytes waiting and 100 new ones, room is 24; those 24 bytes complete the
    // buffered block, one more block is transformed straight from input+24, and the last 12 bytes
    // wait at the start of the buffer.
    if (length >= room) {
        std::memcpy(&ctx.buffer[index], input, room);
        Transform(ctx.state, ctx.buffer);
        for (used = room; used + 64 <= length; used += 64)
            Transform(ctx.state, input + used);
        index = 0;
    }
    std::memcpy(&ctx.buffer[index], input + used, length - used);
}

void Md5Final(Md5Context& ctx, unsigned char digest[16])
{
    // The length bytes are taken before padding, because the padding updates also raise the count;
    // the low word comes first and each word is written little-endian.
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<unsigned char>(ctx.count[i / 4] >> (8 * (i % 4)));

    // A one bit, then zeros up to 56 bytes modulo 64, then the bit count.
    static const unsigned char padding[64] = {0x80};
    size_t index = (ctx.count[0] >> 3) & 0x3F;
    // Brings the byte count to 56 modulo 64, so the eight length bytes end a block: with 20 bytes
    // waiting, 36 are added and one block results; with 60 waiting, 60 are added and two blocks
    // result.
    size_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5Update(ctx, padding, padLength);
    Md5Update(ctx, lengthBytes, 8);

    // The digest is the four state words in order, each written low byte first.
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(ctx.state[i / 4] >> (8 * (i % 4)));
}

} // namespace

std::unique_ptr<char[]> GetFileMd5(const char* path)
{
    CFileOwner file(std::fopen(path, "rb"));
    if (!file)
        return nullptr;

    Md5Context ctx;
    Md5Init(ctx);
    unsigned char piece[1024];
    for (;;) {
        // The loop ends only when fread returns zero, which happens at end of file or on a read
        // error.
        size_t got = std::fread(piece, 1, sizeof piece, file.get());
        if (got == 0)
            break;
        Md5Update(ctx, piece, got);
    }
    unsigned char digest[16];
    Md5Final(ctx, digest);
    // Closes the file before the text is built; without this call the owner would close it on
    // return.
    file.reset();

    static const char hexDigits[] = "0123456789abcdef";
    std::unique_ptr<char[]> text(new char[33]);
    // Each byte becomes two characters, high nibble first: 0x3f gives "3f".
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = hexDigits[digest[i] >> 4];
        text[2 * i + 1] = hexDigits[digest[i] & 15];
    }
    text[32] = '\0';
    return text;
}
