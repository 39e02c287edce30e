/*
 * Turns the two blob commands into transfer calls: arguments are read by name, progress goes out
 * as app events while the transfer runs, and the outcome becomes the command's answer. Both
 * commands share the same sink and the same conversion, so an error text fails the call and a
 * reply record is returned as JSON.
 */
#include "command_api/command_api.h"
#include "commands/cloud/blob_transfers.h"
#include "commands/cloud/cloud_commands.h"
#include "commands/watch/emit_event.h"
#include "shell/app.h"

namespace kova::commands {
namespace {

cloud::ProgressSink progress_events(const shell::Invocation& call) {
  // The sink captures the emitter by value and keeps no reference to the call.
  EmitJson emit = emitter_for(call.app());
  return [emit](const cloud::BlobProgress& progress) {
    emit(cloud::kBlobProgressEvent, cloud::write_blob_progress(progress));
  };
}

shell::Answer answer(cloud::BlobOutcome outcome) {
  if (auto* error = std::get_if<std::string>(&outcome)) return fail(std::move(*error));
  return ok(cloud::write_blob_reply(std::get<cloud::BlobReply>(outcome)));
}

}  // namespace

shell::Answer cloud_blob_download(const Args& args, const shell::Invocation& call) {
  return answer(
      cloud::download_blob(args.text("url"), args.text_map("headers"), args.text("dest"), progress_events(call)));
}

shell::Answer cloud_blob_upload(const Args& args, const shell::Invocation& call) {
  return answer(cloud::upload_blob(args.text("url"), args.text_map("headers"), args.text("path"),
                                   args.optional_u64("limitBytes"), progress_events(call)));
}

}  // namespace kova::commands
