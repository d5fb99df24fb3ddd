#include "protocol/Chunker.h"

namespace {

// The gear hash adds one table value per byte and shifts the sum, so its
// top bit depends on the last 64 bytes and nothing before them. The values
// are the first 256 outputs of splitmix64 seeded with 0x56454C4D4F524131
// ("VELMORA1"), written out so no build or platform can differ.
const uint64_t gear[256] = {
    0xacc04d6aa480718b, 0x244e48af92dcca2c, 0x35e1c173c1f9fc1b,
    0x26894cec9978d92d, 0x380addcecb74a7a3, 0x634623b562d7eb78,
    0xfc5d1dd676934583, 0x9929b746cd45cad6, 0xdc1b2b0be6f9b046,
    0x50a2e9cdfc657a2b, 0x5a16f99757b7752b, 0xc780363d1e7cf91d,
    0x2558584b79651148, 0xac474ec4389e4c4b, 0xf894d1bf2eaa5452,
    0x672dd0afb97ac6f0, 0x296e06afb0ccd417, 0x6609360a609d9511,
    0x63998907b3c11b41, 0xcf6384ba8edd1016, 0xdd913f03c73c2fe6,
    0x897c0c532b0212c7, 0xab84a79ba92f0028, 0xc984552443553b08,
    0x84e077e32e717100, 0x073c4708191ed6e5, 0x010fabcd9c179e96,
    0x635691fd42621dd7, 0xf9c9b513b18584d3, 0xc200ab1b9868ce47,
    0xbc43f33c355262f0, 0x212014a44695dd2e, 0x7277689797408fc8,
    0x7c1fe1539f131715, 0x12bce7dd170f7e33, 0xee99e5b30811dca1,
    0xc5ff2993dc2df813, 0x4e30d958cd8feb44, 0x5086c988d5079ccd,
    0x40971d6ee1307359, 0xb9b08479483b62d2, 0xb715d33d2ccc0087,
    0xa4d3ea8f69eefe30, 0x0560d5b22fdf3e28, 0xcd5b4327f49d1c29,
    0x095d944b2da87f5e, 0xdc95236bf5351110, 0x26487060bbf67d2f,
    0x0e9da401ea4b7a10, 0x227d91e291456798, 0xf72ed96093aac31d,
    0x9257f7f258a2e33c, 0x76e244746169689c, 0x2dd600e3718f3b10,
    0x2a89e0746af11604, 0xa02fc40f2e0c3989, 0x1c93c7c5c583bd1f,
    0x7a6f43b9f73ecdf4, 0x3b6efe2462796faf, 0x20b333b6e51f49d3,
    0x79ebf66b6fd47786, 0x1c5bb65661b13c34, 0x963c98c44ac6cf38,
    0x7c73c3ef92018cd5, 0xb797075dd24d9a3c, 0xa8e3f630b9e881b7,
    0xa7e6c369ba60db3c, 0x710f38e2e3e2d828, 0xa16e01afc2797237,
    0x2239a1d5e248d40b, 0xe0ceda5b3cca2db5, 0x52a7c1d00e115f5c,
    0xa04894456967ca23, 0xc22f04152340a726, 0xa0a06fa1a6bec9f1,
    0x1d37e3b79f7ee6e3, 0x584cc9737d18cc5b, 0xee9eacbcbb4fab71,
    0xba05d3196f8e4472, 0x3de86e602f3a735d, 0x4145380a7609c239,
    0xd61c9eed7287cbcd, 0x2de9f5c513f60f7f, 0x805b7eb426639c47,
    0xcc80b4facab95487, 0x1117a9370f6bd415, 0xa5da0c4b81748c7b,
    0x8137661e3e5c92e4, 0xb176d006b644ae33, 0x7341fe7c945d3ef6,
    0xe537484db2a0136c, 0xbfdbcbb4a532448c, 0x207ff3454a0496cd,
    0x05eff7283cdfa279, 0xcba9c02d048a2885, 0xdcb4b547098e684b,
    0x1fc4fecc0520af2e, 0x1c3b7f6e20dd615a, 0x60797e0ac00aa063,
    0xe0f1fc9ee099a5d4, 0x6d7d3ecaba4373bc, 0x6c8a1eefeec138b1,
    0xfc604d93dd0e9add, 0x53478c0ce5cdd866, 0x3bc36fa7a488930d,
    0xe7b64b23f4d8d8ea, 0x43c3e7e54c50fd28, 0xfa2a5944ac9ac509,
    0x3d3d9786f7245547, 0x3d16b2ef47c2d47f, 0xf05d0da05a689de6,
    0xb691bf3a506c894e, 0xf7e4f32d2c7dad21, 0x94118451012898cd,
    0x02c6b7bd9a210baa, 0xcab4380a1a3620b7, 0xe695517437531ff7,
    0x07681512ba86c975, 0xf0abd8e8a63e8336, 0x607734827ab932ed,
    0xc4871cf6171947e7, 0x20f442ddffde4759, 0x04452281f47a60d8,
    0x3bd1a63cc78d4241, 0xa254b5901412fd54, 0x6c06bdac8476a3aa,
    0xf32e09dfc1155724, 0x8594fccfaa525daf, 0x4548457433b53a36,
    0x1a3132f942121452, 0x2b7c9aeb39f9cdec, 0x4e3b2c43a48b64cc,
    0x3c3591158460a532, 0x12e6d1ef58600584, 0x94026a8dabef1cd9,
    0x1fde31ecf1bb7c09, 0x3bf990ccfda3f2bb, 0x4d228594cd96a8bc,
    0x6d4d4987ad83f063, 0x65e13dba8b222724, 0x00ac25837a58e7f1,
    0x2f2e9169bb05da96, 0x7420b39fb9e6abcb, 0x3f810bf0516f596d,
    0x1fe094b9f641bd00, 0xc10aff82c697c1b4, 0x15c60543a81d1f1a,
    0x60ceb8e90f8fc3bc, 0x52b41f4c8f5f69bc, 0x2108b8ebfbbf49a8,
    0x238b7c70682a2120, 0xdfdecb49d2b18020, 0xa541411682f3120b,
    0xf42de2a51c083036, 0xead8be19e16d06f0, 0x2e723019263fd509,
    0x83df62ad47c5c5ed, 0x63655d4e1ee8f477, 0x5d1dce36fcab39d6,
    0xd4c496d087bc2bbf, 0xc565037028488860, 0x003bfd90132b9da2,
    0xb60e068bb3f65540, 0xe71028fcc2d1d6da, 0x07ef2bca9e4244c3,
    0x2840da47b38d8dbc, 0xe727a5d4b2a44984, 0xfce2945708e3643c,
    0xb20bd7677c92b83b, 0x687ef660a65922e4, 0xaaa23089691918ff,
    0xbb511fc4c11e508f, 0x85e31876a0f5e3df, 0x0a315ccb6337829c,
    0xdd21712238d117c1, 0x1f03fef56560785d, 0xe0c868d766c8ebf9,
    0x04290aebef0ee220, 0x505cf1db1b65a31d, 0x4954e45ab552acb9,
    0xe87e20e089897e7b, 0xbce3e2905861867f, 0x63ecae7cb5035124,
    0xf0f1f398f0522f88, 0xd3b17867b411c748, 0x9cbc5b32e1b9fe36,
    0x23fe65dc364ae553, 0x03362254bd517ab5, 0xcad15a7a763ff3ea,
    0x8985be2d7bbe6390, 0xafaed3d78ebdf9b9, 0x1188ca7036063639,
    0x17fd04c2142ad422, 0xe168639789ac6146, 0xf5b20bb28b2287d7,
    0xabc0fecb6a5a104a, 0x9f1cef9f37cc2e5e, 0xc1a39948a312f058,
    0x5520b339cf8e062d, 0x77456076ad355a72, 0x5590c0043c14c788,
    0x1e7281008c85fc35, 0x2eb9a539e16e73e8, 0xbcbb8c200ab0ac43,
    0x9b0a78a96ce624e1, 0xba734bdb46628932, 0xa42b1093d1d0b0a6,
    0xee12bfb0ccf21eea, 0x20898aaf1e78e6f7, 0x06b0ae59a648098d,
    0xfb95f35e7cfdb592, 0x8509523b1305cced, 0xe1ae33c1ff6a081e,
    0x26c775434fba5ce0, 0x9bfb6fb72c6aa2bb, 0xaf63178890c74998,
    0xc623cf842ec51a64, 0xc3671046123678e3, 0x93d640cbcf9b68dc,
    0xf2a372e5213e3750, 0x79b6ef7e54d82527, 0x95b6e947f7bebf6b,
    0x4b8619336c0e8720, 0x0af0ceca6d71dda4, 0x2816a7feb05e04ab,
    0xf5afdef449fd8699, 0x6914cdbd7292c899, 0xa6b7acdf2528359d,
    0x43610a355ef76757, 0xe19e7d8a874b6057, 0xb38016de3bbcd9e8,
    0xfdae69b701a3d233, 0x159ec5554fcf7a60, 0xe6c4e9d99c57efa2,
    0xf58a60319cafe079, 0x2d74542630043730, 0x1a33fbfdb6ac0246,
    0x463150c8dd01c27e, 0x378e8bd097864031, 0x2f20d8da0cfbdc7d,
    0xbb89b33cdcfb854a, 0x9bc8f442c1c9dd4c, 0xa8da10edd4340399,
    0xd803b1538d54779e, 0x5c4c8f502d747ab5, 0x3f926203a5f54827,
    0xa6185c84b467b113, 0x7f0f3af412981728, 0xff36a519adf1484d,
    0xabc9f484a17d7e20, 0xf9bd76678f48c0dc, 0x32e0607b662cbecf,
    0xe0674419618531ee, 0xa57499d74184b84f, 0x1bbea36e6901a910,
    0x35c7e3f7b060d669,
};

// A cut wants the top bits of the hash clear: 17 of them while the chunk is
// shorter than normalSize, 15 after, which gathers the sizes around the
// average (FastCDC's normalised chunking, level 1: a stronger pull finds
// the old cuts later after an edit). normalSize sets the average.
const uint64_t strictMask = ~0ull << (64 - 17);
const uint64_t looseMask = ~0ull << (64 - 15);
const uint32_t normalSize = 40 * 1024;

// Hashing starts 64 bytes before the first possible cut, so that every
// test sees a full window and the bytes before it are not even read.
const uint32_t hashStart = chunkMinSize - 64;

}  // namespace

static size_t smaller(size_t a, size_t b) {
    return a < b ? a : b;
}

static void hashBytes(uint64_t& hash, const unsigned char* bytes, size_t count) {
    uint64_t h = hash;
    for (size_t i = 0; i < count; i++) {
        h = (h << 1) + gear[bytes[i]];
    }
    hash = h;
}

// Hashes bytes until one leaves no bit of `mask` set in the hash; returns
// how many it took, that one included.
static size_t scanForCut(uint64_t& hash, const unsigned char* bytes, size_t count, uint64_t mask,
                         bool& cut) {
    uint64_t h = hash;
    for (size_t i = 0; i < count; i++) {
        h = (h << 1) + gear[bytes[i]];
        if ((h & mask) == 0) {
            hash = h;
            cut = true;
            return i + 1;
        }
    }
    hash = h;
    return count;
}

size_t findChunkEnd(Chunker& chunker, const unsigned char* bytes, size_t count, bool& cut) {
    cut = false;
    uint64_t hash = chunker.hash;
    size_t length = chunker.length;
    size_t at = 0;
    // Each step covers one stretch of the chunk (by the length before the
    // byte): skipped, hashed, tested strictly, tested loosely, the last.
    while (at < count && !cut) {
        size_t left = count - at;
        size_t taken;
        if (length < hashStart) {
            taken = smaller(left, hashStart - length);
        } else if (length < chunkMinSize - 1) {
            taken = smaller(left, chunkMinSize - 1 - length);
            hashBytes(hash, bytes + at, taken);
        } else if (length < normalSize - 1) {
            taken = scanForCut(hash, bytes + at, smaller(left, normalSize - 1 - length),
                               strictMask, cut);
        } else if (length < chunkMaxSize - 1) {
            taken = scanForCut(hash, bytes + at, smaller(left, chunkMaxSize - 1 - length),
                               looseMask, cut);
        } else {
            taken = 1;
            cut = true;
        }
        at += taken;
        length += taken;
    }
    chunker.hash = cut ? 0 : hash;
    chunker.length = cut ? 0 : (uint32_t)length;
    return at;
}

std::vector<uint32_t> chunkSizes(const unsigned char* bytes, size_t count) {
    std::vector<uint32_t> sizes;
    Chunker chunker;
    size_t at = 0;
    while (at < count) {
        bool cut;
        uint32_t before = chunker.length;
        size_t taken = findChunkEnd(chunker, bytes + at, count - at, cut);
        if (cut) {
            sizes.push_back((uint32_t)(before + taken));
        }
        at += taken;
    }
    if (chunker.length > 0) {
        sizes.push_back(chunker.length);
    }
    return sizes;
}
