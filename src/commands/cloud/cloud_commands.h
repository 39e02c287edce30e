#pragma once
// The cloud commands: secrets in the credential store and whole-blob transfers.

#include "shell/invocation.h"

namespace kova {
class Args;
}

namespace kova::commands {

shell::Answer cloud_secret_get(const Args& args, const shell::Invocation& call);
shell::Answer cloud_secret_set(const Args& args, const shell::Invocation& call);
shell::Answer cloud_secret_delete(const Args& args, const shell::Invocation& call);

shell::Answer cloud_blob_download(const Args& args, const shell::Invocation& call);
shell::Answer cloud_blob_upload(const Args& args, const shell::Invocation& call);

}  // namespace kova::commands
