// A small seeded mutation engine for robustness tests of the program's
// readers: it derives inputs from real sample files by flipping, inserting,
// deleting, duplicating and splicing bytes, and by planting boundary values.
// The same seed gives the same sequence of inputs on every run, so a failure
// can be repeated by its iteration number.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class Mutator {
public:
    explicit Mutator(std::vector<std::string> seeds, std::uint64_t nSeed = 20261214) : m_seeds(std::move(seeds)), m_rng(nSeed) {
        if (m_seeds.empty()) m_seeds.emplace_back();
    }

    // The next input: a seed with 1 to 8 mutations applied; capped at nMaxSize bytes.
    std::string Next(std::size_t nMaxSize = 1 << 20) {
        std::string s = m_seeds[Pick(m_seeds.size())];
        int nRounds = 1 + static_cast<int>(Pick(8));
        for (int i = 0; i < nRounds; ++i) MutateOnce(s);
        if (s.size() > nMaxSize) s.resize(nMaxSize);
        return s;
    }

private:
    std::size_t Pick(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng) : 0; }

    void MutateOnce(std::string& s) {
        static const char* const kTokens[] = {"\r", "\n", "\r\n", "~", "~A", "~V", "~W", "~C", ".", ":", "|", ",", "\t", " ",
                                               "#", "-", "+", "e", "E", "1E999", "-1E999", "nan", "inf", "-999.25",
                                               "\xff\xfe", "\0", "\x80", "WRAP. YES", "VERS. 2.0", "DLM. COMMA", "NULL.",
                                               "99999999999999999999", "2147483648", "-2147483649", "4294967296"};
        const std::size_t nTokens = sizeof(kTokens) / sizeof(kTokens[0]);
        switch (Pick(7)) {
        case 0:  // flip a bit
            if (!s.empty()) s[Pick(s.size())] ^= static_cast<char>(1u << Pick(8));
            break;
        case 1:  // set a random byte
            if (!s.empty()) s[Pick(s.size())] = static_cast<char>(Pick(256));
            break;
        case 2: {  // insert a token
            std::string t = kTokens[Pick(nTokens)];
            if (t.empty()) t.push_back('\0');
            s.insert(Pick(s.size() + 1), t);
            break;
        }
        case 3: {  // delete a range
            if (s.empty()) break;
            std::size_t at = Pick(s.size());
            s.erase(at, 1 + Pick(std::min<std::size_t>(64, s.size() - at)));
            break;
        }
        case 4: {  // duplicate a range
            if (s.empty()) break;
            std::size_t at = Pick(s.size());
            std::size_t n = 1 + Pick(std::min<std::size_t>(256, s.size() - at));
            s.insert(Pick(s.size() + 1), s.substr(at, n));
            break;
        }
        case 5: {  // splice in a piece of another seed
            const std::string& o = m_seeds[Pick(m_seeds.size())];
            if (o.empty()) break;
            std::size_t at = Pick(o.size());
            s.insert(Pick(s.size() + 1), o.substr(at, 1 + Pick(std::min<std::size_t>(512, o.size() - at))));
            break;
        }
        default:  // cut the input short
            if (!s.empty()) s.resize(Pick(s.size()));
            break;
        }
    }

    std::vector<std::string> m_seeds;
    std::mt19937_64 m_rng;
};

}  // namespace fuzz
