// libFuzzer target: arbitrary answer bodies for every answer the cloud client
// handles, and arbitrary private keys and session ciphertexts. The first byte
// picks the handler. Build (clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     cloud/cloud_answers_fuzz.cpp $(ls cloud/*.cpp | grep -v -E "_test|_fuzz") \
//     config/Scrambler.cpp config/AppSettings.cpp platform/Profile*.cpp \
//     platform/Utf.cpp platform/FileUtil.cpp -lcrypto -lcurl -ljsonparser \
//     -o cloud_answers_fuzz
//   mkdir -p corpus && ./cloud_answers_fuzz corpus cloud/fuzz_corpus
#include <cstddef>
#include <cstdint>
#include <string>

#include "cloud/CloudCrypto.h"
#include "cloud/MegaSupport.h"
#include "cloud/RsaPrivateKey.h"

namespace stowline {
namespace {

// A logged-in client: the known-answer login of the test vectors, so that
// node keys under the handle "me" can decrypt.
CMegaSupport& Client() {
  static CMegaSupport* mega = [] {
    auto* m = new CMegaSupport({}, Scrambler::Default());
    Words pkey = BytesToWords(FromHex("640339725e6ebd13a25f0052129f7cb1"));
    m->HandleLoginAnswer(
        "[{\"k\":\"289rrHqbMWPu0eadUOMlxA\",\"privk\":\"kFo8DKiiS7wS9i7M9x_"
        "1tQbPm0Rnx2K0zA3LonaAs0F-"
        "T-T00Vyrj8dKOFowaFZ5zq2uNgjp821Q9uRdRM72cy8HL3krPZDxoOOEpveRNYWdKAg3syjfL9W0TMB_KvSrZKnKu"
        "QOAv10jBjrexZtc5ugAdbE0gEbx4ybdXDR7iDaRQQjcsjYfoNtWGr_RcpPkslckV97CYrkBz_tKbRByf0smJZ1Fn"
        "dLw7haUM23MsPHnIxKj0B6fUycT7oFMI_5KoLnn9_fjTU24Embr066eqv2VmJU9ZJaaPzt2P-5wdZQwHtZwG4bU"
        "WQLC0Q7_1akhB_ocSpEhhTuYhhe8sYY_wDO60qoyOcpWHKj8INUJ-nYbAuFWKIAY8HDfGp_cZ95Bpq35jB3Rhsff"
        "TpRFc6D2p9PpH-odtkIZBVzFkoNB3-yPS5_2CiONz_AfRsU0yhbW3Brr-pIYR41wIPQ_cSx8OHeAretX5beWVkNEY"
        "xNcwfo8pD_ATSpBBIi5q7E-oJ8n5rudWcsUBguqIXxwbSvcbiDjj3n2By4agefZO14ks6ruMnEMP_QY8cu1_h0LwT"
        "g8iK-pQi_5LNz5eghA2oT6-f9YHuRAH0Fb41xmOINSHv4Cu3emg9nttVMq7T1yA8b0_sKeMmpY7KLpSY0jq8QNB9I"
        "TapyjxjRsJ1t0o9t18Ne8yr76lJm6NbXYGhvluXL-TyLl6iq1HtYWp1MUhTw9hFiG2j-50jWLDrK2y8Kf-10W-z_4"
        "7Ofp-9h4XvsgdByekAzCnjUVsaylsQQGnB03Cx-Z6rKhC2Qkdv6dpMVR5ksoPnZZK8hr0X8EBeCvA2shzUPISrmym"
        "Q-0jCERwq2of9b1AuIoVqnUP2gXz8zESaI\",\"csid\":\"CAC36p-fsKeMI_"
        "PkgFuu6zHnrme4I9uMzFeNu5bbmzuK"
        "G-VYfrMegpXW1_GtF_BFvYRLdW0z0dDzv7FseaI8ex4dEGLQw1BKATfy8K_v3-8zfZPDjTMtg4Pclgxi7lggqR7hm"
        "rx83zXVubpYtZ5zVDpZDXA1EF-JEeZ-2svEI3PnHiDkgfPWCEhwbzFbVNNBKO0poBr4m34FttE2M9fseUnqSLk0aH"
        "1SOFaDuRkfkSjhky3vMGtGk3ldnf5KzMqthBWVSSW79DxWl4Ktus1a09br0zZOn7XgMI8Gpesp5PrM4DQwKGlWdA4"
        "pKgkGlkHMUshOf6oJF9Ewe4UozPHgue2N\"}]",
        pkey);
    m->HandleUserInfoAnswer("[{\"u\":\"me\"}]");
    return m;
  }();
  return *mega;
}

void Queries(CMegaSupport& mega) {
  for (const char* path : {"", "/", "/Stowline", "Stowline/a", "/a/b/c", "x/"}) {
    mega.FindFolderHandle(path);
    mega.FindNode(path);
    if (mega.FindFirstNode(path)) {
      bool is_file = false, more = true;
      std::string name;
      uint64_t size = 0;
      for (int i = 0; more && i < 100000; ++i) more = mega.FindNextNode(is_file, name, size);
    }
  }
}

}  // namespace
}  // namespace stowline

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stowline;
  if (size == 0) return 0;
  CMegaSupport& mega = Client();
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 9) {
    case 0: {
      CMegaSupport fresh({}, Scrambler::Default());
      fresh.HandleLoginAnswer(body, mega.MasterKey());
      break;
    }
    case 1:
      mega.HandleNodesAnswer(body);
      Queries(mega);
      break;
    case 2:
      // On a small tree, so that runs do not accumulate nodes.
      mega.HandleNodesAnswer("[{\"f\":[{\"h\":\"R\",\"t\":2}]}]");
      mega.HandleNewNodeAnswer(body, CMegaSupport::kNoFolderHandle);
      Queries(mega);
      break;
    case 3:
      CMegaSupport::HandleResultAnswer(body, CMegaSupport::kDeleteRefused);
      CMegaSupport::ClassifyBody(body);
      break;
    case 4: {
      fileNode node;
      mega.HandleDownloadLinkAnswer(body, node);
      mega.HandleUploadLinkAnswer(body);
      break;
    }
    case 5: {
      // Private key bytes and a session ciphertext, split at the first "|".
      size_t bar = body.find('|');
      RsaPrivateKey key;
      if (key.Parse(body.substr(0, bar)) && bar != std::string::npos)
        key.Decrypt(body.substr(bar + 1));
      break;
    }
    case 6: {
      CloudCrypto::DecryptAttributes(body, {1, 2, 3, 4});
      AesCipher master(mega.MasterKey());
      CloudCrypto::DecryptNodeKey(body, "me", master);
      break;
    }
    case 7: {
      CMegaSupport fresh({}, Scrambler::Default());
      fresh.HandleUserInfoAnswer(body);
      break;
    }
    case 8: {
      // The login answer's parts decrypted with the session's master key.
      Words pkey = BytesToWords(FromHex("640339725e6ebd13a25f0052129f7cb1"));
      CMegaSupport fresh({}, Scrambler::Default());
      fresh.HandleLoginAnswer("[{\"k\":\"289rrHqbMWPu0eadUOMlxA\",\"privk\":\"" + body +
                                  "\",\"csid\":\"" + body + "\"}]",
                              pkey);
      break;
    }
  }
  return 0;
}
